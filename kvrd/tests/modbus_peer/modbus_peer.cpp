// Independent Modbus TCP peer of the Modbus tests, built on libmodbus.
//
//   modbus_peer server <port>
//     Serves coils, discrete inputs, holding and input registers (10000 each) on
//     127.0.0.1:<port> (0: a port the system picks). Prints "ready <port>" once
//     listening and, for every request,
//     "req unit=<u> fc=<f> start=<s> count=<c> at=<ms since start>". Commands on
//     standard input:
//       set hr|ir|co|di <address> <value>...   fill a table
//       get hr|ir|co|di <address> <count>      prints "hr <address> <value>..."
//       exception <fc> <code> <times>          answer the next <times> requests of
//                                              function <fc> with exception <code>
//       stall <ms>                             delay every answer; a request that
//                                              arrives meanwhile prints "overlap"
//       silent 0|1                             answer nothing
//       drop                                   close every client connection
//     It ends at the end of its input.
//
//   modbus_peer client <port> <unit> <timeout ms>
//     Runs the commands of standard input in order, one answer line each:
//       read hr|ir|co|di <address> <count>   "ok <value>..." | "exception <code>" | "error <text>"
//       write hr|co <address> <value>...     "ok" | "exception <code>" | "error <text>"
//       raw <hex bytes>                      bytes sent as they are; "raw <hex>" for the
//                                            bytes received until the time-out, "silent"
//                                            for none, "closed" when the server hung up
//                                            (the next command reconnects)
//
// Both modes end after 50 s at the latest.
#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int tableSize = 10000;

const auto started = std::chrono::steady_clock::now();

// Milliseconds since the peer started, for timings free of the pipe's delay.
long long elapsedMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
        .count();
}

void say(const std::string& line)
{
    // endl flushes: into a pipe the output would otherwise stay buffered while the test waits for
    // its line.
    std::cout << line << std::endl;
}

// An order to answer the next requests of one function code with an exception; times counts down
// to 0, which means normal answers again.
struct exception_rule
{
    int code = 0;
    int times = 0;
};

// Single-threaded server: run() waits on standard input, the listener and all clients in one
// select, and serve() handles one request from receipt to answer. The one context is pointed at a
// client's socket for each request, so a stall holds up commands and other clients too.
class server
{
public:
    explicit server(int port)
        : context(modbus_new_tcp("127.0.0.1", port)),
          mapping(modbus_mapping_new(tableSize, tableSize, tableSize, tableSize))
    {
    }
    ~server()
    {
        // The sockets were accepted here and only lent to the context, and modbus_free closes
        // none, so they are closed by hand.
        for (int fd : clients)
            close(fd);
        if (listener >= 0)
            close(listener);
        modbus_mapping_free(mapping);
        modbus_free(context);
    }

    int run()
    {
        listener = modbus_tcp_listen(context, 8);
        if (listener < 0) {
            say(std::string("error ") + modbus_strerror(errno));
            return 1;
        }
        // Limits modbus_receive's wait for a request to one second, as the loop has no other
        // thread to carry on meanwhile.
        modbus_set_indication_timeout(context, 1, 0);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // Port 0 lets the system choose, so the number to report has to be read back from the
        // bound socket.
        if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            say(std::string("error ") + std::strerror(errno));
            return 1;
        }
        say("ready " + std::to_string(ntohs(address.sin_port)));
        std::string pending;
        bool inputOpen = true;
        while (inputOpen) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(STDIN_FILENO, &readable);
            FD_SET(listener, &readable);
            int top = std::max(STDIN_FILENO, listener);
            for (int fd : clients) {
                FD_SET(fd, &readable);
                top = std::max(top, fd);
            }
            // No timeout: the loop sleeps until something arrives. An interrupting signal ends the
            // run with status 0.
            if (select(top + 1, &readable, nullptr, nullptr, nullptr) < 0)
                return errno == EINTR ? 0 : 1;
            // Commands go before requests, so a rule that arrives together with a request already
            // applies to it. At end of input the round is still finished before the loop ends.
            if (FD_ISSET(STDIN_FILENO, &readable))
                inputOpen = readCommands(pending);
            if (FD_ISSET(listener, &readable)) {
                const int fd = accept(listener, nullptr, nullptr);
                if (fd >= 0)
                    clients.push_back(fd);
            }
            // Iterates over a copy because serve() may erase from clients.
            for (int fd : std::vector<int>(clients)) {
                if (FD_ISSET(fd, &readable))
                    serve(fd);
            }
        }
        return 0;
    }

private:
    bool readCommands(std::string& pending)
    {
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        // A read may end in mid-line; the rest stays in pending for the next call. From "silent
        // 1\nst" the first command runs and "st" waits.
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            command(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        return true;
    }

    uint16_t* words(const std::string& table)
    {
        if (table == "hr")
            return mapping->tab_registers;
        if (table == "ir")
            return mapping->tab_input_registers;
        return nullptr;
    }
    uint8_t* bits(const std::string& table)
    {
        if (table == "co")
            return mapping->tab_bits;
        if (table == "di")
            return mapping->tab_input_bits;
        return nullptr;
    }

    void command(const std::string& line)
    {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "set") {
            std::string table;
            int address = 0;
            int value = 0;
            in >> table >> address;
            // Values go to consecutive addresses until they or the table run out: "set hr 10 7 8"
            // puts 7 at 10 and 8 at 11. A register value is cut to 16 bits, so -1 is stored as
            // 65535; in a bit table a non-zero value becomes 1.
            for (int i = address; in >> value && i < tableSize; ++i) {
                if (uint16_t* w = words(table))
                    w[i] = static_cast<uint16_t>(value);
                else if (uint8_t* b = bits(table))
                    b[i] = value ? 1 : 0;
            }
        } else if (verb == "get") {
            std::string table;
            int address = 0;
            int count = 0;
            in >> table >> address >> count;
            std::ostringstream out;
            out << table << ' ' << address;
            for (int i = address; i < address + count && i < tableSize; ++i) {
                if (uint16_t* w = words(table))
                    out << ' ' << w[i];
                else if (uint8_t* b = bits(table))
                    out << ' ' << int(b[i]);
            }
            say(out.str());
        } else if (verb == "exception") {
            int function = 0;
            exception_rule rule;
            in >> function >> rule.code >> rule.times;
            // Replaces an earlier rule for the function, so a count of 0 cancels it. "exception 3
            // 2 1" answers the next request of function 3 with code 2.
            rules[function] = rule;
        } else if (verb == "stall") {
            in >> stallMs;
        } else if (verb == "silent") {
            in >> silent;
        } else if (verb == "drop") {
            for (int fd : clients)
                close(fd);
            clients.clear();
        }
    }

    void disconnectClient(int fd)
    {
        close(fd);
        for (auto it = clients.begin(); it != clients.end(); ++it) {
            if (*it == fd) {
                clients.erase(it);
                break;
            }
        }
    }

    void serve(int fd)
    {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        // Receive and reply both use the context's current socket, so it is set before anything
        // else.
        modbus_set_socket(context, fd);
        const int length = modbus_receive(context, query);
        if (length < 0) {
            disconnectClient(fd);
            return;
        }
        if (length == 0)
            return;
        // The header's last byte is the unit and the function code follows it. Over TCP the header
        // is 7 bytes, so the unit is query[6], the function query[7] and the start address
        // query[8] and query[9], high byte first: 01 2C is 300.
        const int offset = modbus_get_header_length(context);
        const int unit = query[offset - 1];
        const int function = query[offset];
        const int start = (query[offset + 1] << 8) | query[offset + 2];
        // Functions 5 and 6 write a single item and carry its value where reads and multiple
        // writes have their count.
        const int count = function == 5 || function == 6 ? 1 : (query[offset + 3] << 8) | query[offset + 4];
        std::ostringstream out;
        out << "req unit=" << unit << " fc=" << function << " start=" << start << " count=" << count
            << " at=" << elapsedMs();
        // Printed before any silence, stall or exception, so the log shows unanswered requests
        // too.
        say(out.str());
        if (silent)
            return;
        if (stallMs > 0)
            stall(fd);
        // operator[] adds a rule with times 0 for a function not seen before, which falls through
        // to the normal reply.
        exception_rule& rule = rules[function];
        if (rule.times > 0) {
            --rule.times;
            modbus_reply_exception(context, query, static_cast<unsigned>(rule.code));
            return;
        }
        // libmodbus builds the answer from the mapping: writes are stored there, where "get" can
        // read them, and addresses beyond the tables get an exception reply.
        modbus_reply(context, query, length, mapping);
    }

    // Waits stallMs; a client that sends again before its answer overlaps requests.
    void stall(int fd)
    {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait{stallMs / 1000, (stallMs % 1000) * 1000};
        // Linux's select leaves the remaining time in wait, so the sleep completes the delay and
        // the second request doesn't shorten it: with a stall of 300 ms and a request after 100
        // ms, 200 ms are left. The early request stays unread until a later round.
        if (select(fd + 1, &readable, nullptr, nullptr, &wait) > 0) {
            say("overlap");
            usleep(static_cast<useconds_t>(wait.tv_sec * 1000000 + wait.tv_usec));
        }
    }

    modbus_t* context;
    modbus_mapping_t* mapping;
    int listener = -1;
    std::vector<int> clients;
    std::map<int, exception_rule> rules;
    int stallMs = 0;
    int silent = 0;
};

// Runs one command at a time over a connection opened when first needed and kept between commands.
// read() and write() go through libmodbus, raw() through the bare socket; hangUp() alone marks the
// connection as gone, so that the next command opens a new one.
class client
{
public:
    client(int port, int unit, int timeoutMs)
        : context(modbus_new_tcp("127.0.0.1", port)), timeoutMs(timeoutMs)
    {
        modbus_set_slave(context, unit);
        // libmodbus takes seconds and microseconds apart: 1500 ms becomes 1 and 500000.
        modbus_set_response_timeout(context, static_cast<uint32_t>(timeoutMs / 1000),
                                    static_cast<uint32_t>(timeoutMs % 1000) * 1000);
    }
    ~client()
    {
        modbus_close(context);
        modbus_free(context);
    }

    int run()
    {
        std::string line;
        while (std::getline(std::cin, line)) {
            // An empty line gets no answer; every other line gets one, so the test can pair them
            // by order.
            if (!line.empty())
                say(command(line));
        }
        return 0;
    }

private:
    bool ensureConnected()
    {
        if (connected)
            return true;
        connected = modbus_connect(context) == 0;
        return connected;
    }

    static std::string failure()
    {
        // libmodbus reports a Modbus exception as MODBUS_ENOBASE plus its code: illegal data
        // address, code 2, comes out as "exception 2".
        if (errno > MODBUS_ENOBASE && errno < MODBUS_ENOBASE + 256)
            return "exception " + std::to_string(errno - MODBUS_ENOBASE);
        return std::string("error ") + modbus_strerror(errno);
    }

    std::string command(const std::string& line)
    {
        std::istringstream in(line);
        std::string verb;
        std::string table;
        in >> verb;
        // Comes before the verb is looked at, so with no server even an unknown command answers
        // with the connection error.
        if (!ensureConnected())
            return std::string("error ") + modbus_strerror(errno);
        if (verb == "raw")
            return raw(in);
        int address = 0;
        in >> table >> address;
        if (verb == "read") {
            int count = 0;
            in >> count;
            return read(table, address, count);
        }
        if (verb == "write") {
            std::vector<uint16_t> values;
            int value = 0;
            while (in >> value)
                values.push_back(static_cast<uint16_t>(value));
            return write(table, address, values);
        }
        return "error unknown command";
    }

    std::string read(const std::string& table, int address, int count)
    {
        std::vector<uint16_t> words(static_cast<size_t>(std::max(count, 1)) + 1);
        std::vector<uint8_t> bits(static_cast<size_t>(std::max(count, 1)) + 1);
        int rc = -1;
        if (table == "hr")
            rc = modbus_read_registers(context, address, count, words.data());
        else if (table == "ir")
            rc = modbus_read_input_registers(context, address, count, words.data());
        else if (table == "co")
            rc = modbus_read_bits(context, address, count, bits.data());
        else if (table == "di")
            rc = modbus_read_input_bits(context, address, count, bits.data());
        if (rc < 0)
            return failure();
        std::ostringstream out;
        out << "ok";
        for (int i = 0; i < rc; ++i)
            out << ' ' << (table == "hr" || table == "ir" ? int(words[size_t(i)]) : int(bits[size_t(i)]));
        return out.str();
    }

    std::string write(const std::string& table, int address, const std::vector<uint16_t>& values)
    {
        int rc = -1;
        if (table == "hr") {
            // Even a single register goes out as function 16, and a single coil below as function
            // 15.
            rc = modbus_write_registers(context, address, int(values.size()), values.data());
        } else if (table == "co") {
            std::vector<uint8_t> bits(values.begin(), values.end());
            rc = modbus_write_bits(context, address, int(bits.size()), bits.data());
        }
        return rc < 0 ? failure() : "ok";
    }

    std::string raw(std::istringstream& in)
    {
        std::vector<uint8_t> bytes;
        std::string hex;
        while (in >> hex)
            bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.c_str(), nullptr, 16)));
        const int fd = modbus_get_socket(context);
        // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would end the
        // process.
        if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)
            return hangUp();
        std::ostringstream out;
        // One deadline covers the whole exchange: the time left is worked out anew in each round,
        // so bytes that trickle in don't extend it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool any = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                break;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            timeval wait{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
            if (select(fd + 1, &readable, nullptr, nullptr, &wait) <= 0)
                break;
            uint8_t buffer[512];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            // The comma expression closes the connection and adds no text, so bytes already
            // received are returned without "closed"; with none received the answer is "closed".
            if (got <= 0)
                return any ? out.str() + (hangUp(), "") : hangUp();
            if (!any)
                out << "raw";
            any = true;
            char text[4];
            for (ssize_t i = 0; i < got; ++i) {
                std::snprintf(text, sizeof text, " %02x", buffer[i]);
                out << text;
            }
        }
        return any ? out.str() : "silent";
    }

    std::string hangUp()
    {
        modbus_close(context);
        connected = false;
        return "closed";
    }

    modbus_t* context;
    int timeoutMs;
    bool connected = false;
};

} // namespace

int main(int argc, char** argv)
{
    // SIGALRM's default action ends the process, so a peer whose test died or hangs doesn't
    // linger.
    alarm(50);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "server" && argc == 3)
        return server(std::atoi(argv[2])).run();
    if (mode == "client" && argc == 5)
        return client(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])).run();
    std::cerr << "usage: modbus_peer server <port> | client <port> <unit> <timeout ms>\n";
    return 2;
}
