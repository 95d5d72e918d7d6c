#!/usr/bin/python3
"""A scripted fake record delivery server for the tests (standard library only).

Listens on 127.0.0.1 at an ephemeral port and prints one JSON object per line
on standard output:
  {"event": "listening", "port": N}                      once, first
  {"event": "request", "seq": n, "method", "path", "endpoint", "query",
   "content_type", "body_size", "body_sha256", "json" (object or null),
   "params" (the query as parse_qs reads it), "headers" (lower-case names),
   "body" (text, only up to 4096 bytes), "parts" (multipart: a list of
   {"headers": {lower-case name: value}, "size", "sha256"})}
                                                          when a request body
                                                          has been read, before
                                                          it is answered
  {"event": "held", "seq": n, "tag": t}                  a request waits
  {"event": "ack", "id": x}                              a command was applied

Commands arrive on standard input, one JSON object per line; every command
may carry an "id", which the acknowledgement echoes:
  {"op": "script", "endpoint": E, "answers": [A, ...]}   queue one-shot answers
                                                          for endpoint E (the
                                                          last path segment;
                                                          "uploadRecord" for
                                                          uploads)
  {"op": "release", "tag": t}                            let held requests go
  {"op": "forget"}                                       drop the model state
                                                          and all scripts
  {"op": "quit"}

An answer A is an object, every key optional:
  "status" (200), "json" (an object sent as the body), "body" (raw text),
  "body_size" (send that many bytes of a JSON object padded with spaces),
  "headers" ({name: value}), "location" (a Location header), "drop_after"
  (send only that many body bytes, then close the connection), "hold" (a tag:
  wait, up to 30 s, until released), "delay_ms" (wait first), "drip_ms" (send
  the body one byte at a time this far apart), "reset" (close the connection
  with a TCP reset instead of answering), "model" (true: after the hold or
  delay, answer as the model below would and update its state).

Without a scripted answer the model answers. It keeps, per "record_uuid" of
the posted payload, "PENDING" (metadata posted, no upload yet), "COMMITTED"
or "cancelled":
  postRecordMeta              -> success with "link" (hex id)
  uploadRecord/<link>         -> "accepted", source_delete_safe true (404 for
                                 an unknown link)
  post*RecordMeta (shared)    -> "accepted", source_delete_safe true
  getRecordDeliveryStatus     -> "COMMITTED" (delete safe, not change safe),
                                 "PENDING" or "ABSENT" (neither)
  cancel*                     -> "cancelled" (not delete safe, change safe)
"""

import hashlib
import http.server
import json
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

# --- sync project model ---
import sync_project_model
# --- end sync project model ---

lock = threading.Lock()
out_lock = threading.Lock()
scripts = {}
records = {}
links = {}
holds = {}
seq = [0]


def emit(obj):
    with out_lock:
        sys.stdout.write(json.dumps(obj, separators=(",", ":")) + "\n")
        sys.stdout.flush()


def ok(extra):
    body = {"error": False, "success": True}
    body.update(extra)
    return {"status": 200, "json": body}


def model_answer(endpoint, payload, link):
    uuid = payload.get("record_uuid") if isinstance(payload, dict) else None
    with lock:
        if endpoint == "postRecordMeta":
            records[uuid] = "PENDING"
            new_link = hashlib.sha1(str(uuid).encode()).hexdigest()[:16]
            links[new_link] = uuid
            return ok({"link": new_link})
        if endpoint == "uploadRecord":
            if link not in links:
                return {"status": 404, "json": {"error": True, "success": False}}
            records[links[link]] = "COMMITTED"
            return ok({"status": "accepted", "source_delete_safe": True})
        if endpoint in ("postMigratorRecordMeta", "postDaemonWorkRecordMeta"):
            records[uuid] = "COMMITTED"
            return ok({"status": "accepted", "source_delete_safe": True})
        if endpoint == "getRecordDeliveryStatus":
            state = records.get(uuid)
            if state == "COMMITTED":
                return ok({"status": "COMMITTED", "source_delete_safe": True,
                           "destination_change_safe": False})
            return ok({"status": "PENDING" if state == "PENDING" else "ABSENT",
                       "source_delete_safe": False, "destination_change_safe": False})
        if endpoint.startswith("cancel"):
            records[uuid] = "cancelled"
            return ok({"status": "cancelled", "source_delete_safe": False,
                       "destination_change_safe": True})
    return {"status": 404, "json": {"error": True, "success": False}}


def parse_multipart(content_type, body):
    boundary = None
    for item in content_type.split(";"):
        item = item.strip()
        if item.startswith("boundary="):
            boundary = item[len("boundary="):].strip('"')
    if not boundary:
        return None
    parts = []
    delimiter = b"--" + boundary.encode()
    for chunk in body.split(delimiter)[1:]:
        if chunk.startswith(b"--"):
            break
        chunk = chunk[2:] if chunk.startswith(b"\r\n") else chunk
        head, _, data = chunk.partition(b"\r\n\r\n")
        if data.endswith(b"\r\n"):
            data = data[:-2]
        headers = {}
        for line in head.split(b"\r\n"):
            name, _, value = line.decode("latin-1").partition(":")
            if name:
                headers[name.strip().lower()] = value.strip()
        parts.append({"headers": headers, "size": len(data),
                      "sha256": hashlib.sha256(data).hexdigest()})
    return parts


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_DELETE(self):
        self.handle_any()

    def handle_any(self):
        body = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        segments = path.split("/")
        endpoint, link = segments[-1], None
        if len(segments) >= 2 and segments[-2] == "uploadRecord":
            endpoint, link = "uploadRecord", segments[-1]
        content_type = self.headers.get("Content-Type", "")
        payload = None
        try:
            parsed = json.loads(body.decode("utf-8"))
            payload = parsed if isinstance(parsed, dict) else None
        except (ValueError, UnicodeDecodeError):
            pass
        with lock:
            seq[0] += 1
            number = seq[0]
        entry = {"event": "request", "seq": number, "method": self.command, "path": path,
                 "endpoint": endpoint, "query": url.query, "content_type": content_type,
                 "body_size": len(body), "body_sha256": hashlib.sha256(body).hexdigest(),
                 "json": payload, "params": urllib.parse.parse_qs(url.query, keep_blank_values=True),
                 "headers": {name.lower(): value for name, value in self.headers.items()}}
        if len(body) <= 4096:
            entry["body"] = body.decode("utf-8", "replace")
        if content_type.startswith("multipart/"):
            entry["parts"] = parse_multipart(content_type, body)
        emit(entry)

        with lock:
            queue = scripts.get(endpoint)
            answer = queue.pop(0) if queue else {"model": True}
        if "delay_ms" in answer:
            time.sleep(answer["delay_ms"] / 1000.0)
        if "hold" in answer:
            with lock:
                event = holds.setdefault(answer["hold"], threading.Event())
            emit({"event": "held", "seq": number, "tag": answer["hold"]})
            event.wait(30)
        if answer.get("reset"):
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
            return
        # --- sync project model ---
        if sync_project_model.serve(self, answer, endpoint, path, entry["params"], emit, holds, lock, number):
            return
        # --- end sync project model ---
        if answer.get("model"):
            merged = model_answer(endpoint, payload, link)
            merged.update({k: v for k, v in answer.items() if k not in ("model", "hold", "delay_ms")})
            answer = merged
        self.answer(answer)

    def answer(self, answer):
        if "body_size" in answer:
            text = b'{"error":false,"success":true}'
            data = text[:-1] + b" " * max(answer["body_size"] - len(text), 0) + b"}"
        elif "body" in answer:
            data = answer["body"].encode("utf-8")
        else:
            data = json.dumps(answer.get("json", {})).encode("utf-8")
        self.send_response(answer.get("status", 200))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        if "location" in answer:
            self.send_header("Location", answer["location"])
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value)
        self.end_headers()
        try:
            if "drop_after" in answer:
                # Part of the body, then the connection goes.
                self.wfile.write(data[:answer["drop_after"]])
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
                self.close_connection = True
            elif "drip_ms" in answer:
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(answer["drip_ms"] / 1000.0)
            else:
                self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def commands():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        command = json.loads(line)
        op = command.get("op")
        with lock:
            if op == "script":
                scripts.setdefault(command["endpoint"], []).extend(command.get("answers", []))
            elif op == "release":
                holds.setdefault(command["tag"], threading.Event()).set()
            elif op == "forget":
                scripts.clear()
                records.clear()
                links.clear()
            # --- sync project model ---
            if op == "forget":
                sync_project_model.forget()
            elif op and op.startswith("sync_"):
                sync_project_model.command(command)
            # --- end sync project model ---
        emit({"event": "ack", "id": command.get("id")})
        if op == "quit":
            break
    # Standard input closed (the test ended): stop serving.
    for event in list(holds.values()):
        event.set()
    server.shutdown()


server = Server(("127.0.0.1", 0), Handler)
emit({"event": "listening", "port": server.server_address[1]})
threading.Thread(target=commands, daemon=True).start()
server.serve_forever(poll_interval=0.05)
