/*
 * Unpacks a zip archive with libzip, going through its entries in index order and stopping at the
 * first failure. Each entry has its name split and its type checked before anything is created for
 * it. Its folders are then opened one by one, each relative to the descriptor of its parent, so no
 * full path is ever handed to the system for an entry. The data is copied in blocks, with the
 * deadline looked at before each. Descriptors and libzip handles are held by owning objects, so
 * every early return releases them.
 */
#include <kvr_unzip/extract_archive.h>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace kvr::unzip {
namespace {

// Owns one file descriptor.
class fd_guard
{
public:
    // A negative descriptor means the guard owns nothing, which is also how open_folder reports
    // failure.
    explicit fd_guard(int fd = -1) : m_fd(fd) {}
    ~fd_guard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    fd_guard(fd_guard&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    // The old descriptor moves into the other guard and is closed when that one is destroyed. In
    // the folder walk that is a temporary, so the parent closes at the end of the statement.
    fd_guard& operator=(fd_guard&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

struct archive_closer
{
    // Closes the archive without writing anything back, which suits one opened read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct entry_closer
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Always returns false, so a caller can store the reason and leave in one statement.
bool fail(std::string* error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return false;
}

// Splits an entry name into its components; false when the name could leave
// the target folder or names nothing.
bool split_name(const std::string& name, std::vector<std::string>& parts, bool& is_folder)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    is_folder = name.back() == '/';
    // Only one trailing slash is taken off: "a/" becomes "a", but "a//" leaves "a/", whose empty
    // last part is refused below.
    std::string body = is_folder ? name.substr(0, name.size() - 1) : name;
    size_t start = 0;
    // "a/b/c.txt" yields a, b and c.txt. On a refusal parts may already hold the earlier
    // components.
    while (true) {
        const size_t slash = body.find('/', start);
        std::string part = body.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        parts.push_back(std::move(part));
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

// Opens (creating when missing) the sub-folder `name` of `parent` without
// following a symbolic link.
fd_guard open_folder(int parent, const std::string& name)
{
    // EEXIST is accepted whatever the name refers to; the openat below then fails if it is a file
    // or a symbolic link.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        return fd_guard();
    return fd_guard(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool write_all(int fd, const char* data, size_t size)
{
    // A write may take only part of the data, so the loop goes on with the rest. An interrupted
    // call is repeated, and a result of 0 counts as failure, which keeps the loop from spinning.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The Unix file type of an entry, 0 when the archive records none.
unsigned unix_type(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
        system != ZIP_OPSYS_UNIX)
        return 0;
    // For Unix entries the upper 16 bits hold the file mode: 0100644 masked with S_IFMT leaves
    // 0100000, a regular file.
    return (attributes >> 16) & S_IFMT;
}

bool extract_entry(zip_t* archive, zip_uint64_t index, int root,
                   std::chrono::steady_clock::time_point deadline, std::string* error)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        return fail(error, "unreadable entry");
    const std::string name = st.name;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return fail(error, "encrypted entry: " + name);

    std::vector<std::string> parts;
    bool is_folder = false;
    if (!split_name(name, parts, is_folder))
        return fail(error, "entry name outside the folder: " + name);
    const unsigned type = unix_type(archive, index);
    // Either a trailing slash or the recorded type makes an entry a folder.
    if (type == S_IFDIR)
        is_folder = true;
    else if (type != 0 && type != S_IFREG)
        return fail(error, "entry is not a regular file or folder: " + name);

    // The walk starts on a duplicate, because the guard closes what it holds and root is still
    // needed for the next entries.
    fd_guard folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    // For a file the last part is the file name, so "a/b/c.txt" walks two folders.
    const size_t folders = is_folder ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < folders; ++i) {
        folder = open_folder(folder.get(), parts[i]);
        if (folder.get() < 0)
            return fail(error, "cannot create folder for: " + name);
    }
    if (is_folder)
        return true;

    fd_guard out(::openat(folder.get(), parts.back().c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return fail(error, "cannot create file: " + name + ": " + std::strerror(errno));
    std::unique_ptr<zip_file_t, entry_closer> in(zip_fopen_index(archive, index, 0));
    if (!in)
        return fail(error, "cannot read entry: " + name);
    std::vector<char> buffer(64 * 1024);
    while (true) {
        if (std::chrono::steady_clock::now() >= deadline)
            return fail(error, "deadline passed");
        const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
        if (got < 0)
            return fail(error, "corrupt entry: " + name);
        if (got == 0)
            return true;
        if (!write_all(out.get(), buffer.data(), static_cast<size_t>(got)))
            return fail(error, "cannot write file: " + name);
    }
}

} // namespace

bool extract_archive(const std::string& archive, const std::string& folder,
                     std::chrono::steady_clock::time_point deadline, std::string* error)
{
    int code = 0;
    std::unique_ptr<zip_t, archive_closer> zip(zip_open(archive.c_str(), ZIP_RDONLY, &code));
    if (!zip)
        return fail(error, "cannot open archive");
    // The target folder itself may be reached through a symbolic link; O_NOFOLLOW applies only to
    // what lies below it.
    fd_guard root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        return fail(error, "cannot open target folder");
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (std::chrono::steady_clock::now() >= deadline)
            return fail(error, "deadline passed");
        // The reason has already been stored by extract_entry, so it is not set again here.
        if (!extract_entry(zip.get(), static_cast<zip_uint64_t>(i), root.get(), deadline, error))
            return false;
    }
    return true;
}

} // namespace kvr::unzip
