"""The project synchronisation side of the fake server (delivery_server.py).

Off until a "sync_state" command arrives; then it answers, from memory, the
reads, sends and deletions of the project synchronisation protocol and the
recording downloads ("/records/<link>"), unless a script answered first.
Record metadata and uploads (postRecordMeta, uploadRecord) and the migrator
endpoints stay with the delivery model.

{"op": "sync_state", "state": S} replaces the whole state; every key of S is
optional:
  "project"    the "project_options_json" object, or null: getProjectInfo
               answers 410 (the server does not know the project)
  "points"     the getPoints list, "devices" the getDevices list, "files"
               the getFiles list (elements as the server sends them)
  "structure"  the "object_structure_json" object, or null (410)
  "records"    {point_uuid: the getRecordsMeta list}
  "downloads"  {link: {"text": T} or {"size": N} (N bytes of "x")}

A scripted answer with "model": true may carry "pause_after": N and
"pause_tag": T for a download: the first N bytes of the body go out, then the
answer waits (up to 30 s, reported as a "held" event) until T is released.
"""

import json
import threading

state = {"on": False}

READS = {"getProjectInfo", "getPoints", "getDevices", "getFiles", "getObjectStructure", "getRecordsMeta"}
CHANGES = {"postProjectInfo", "postPointInfo", "postDeviceInfo", "postObjectStructure", "postFile",
           "dropPointInfo", "dropDeviceInfo", "dropObjectStructure", "dropFile", "dropRecord"}


def command(cmd):
    if cmd.get("op") == "sync_state":
        state.clear()
        state.update(cmd.get("state", {}))
        state["on"] = True


def forget():
    state.clear()
    state["on"] = False


def _ok(extra=None):
    body = {"error": False, "success": True}
    body.update(extra or {})
    return body


def _answer(endpoint, segments, params):
    """(status, body bytes) for a request of the model, or None."""
    if len(segments) >= 2 and segments[-2] == "records":
        item = state.get("downloads", {}).get(endpoint)
        if item is None:
            return 404, json.dumps({"error": True, "code": "RECORD_NOT_FOUND"}).encode()
        if "size" in item:
            return 200, b"x" * item["size"]
        return 200, item.get("text", "").encode("utf-8")
    if endpoint in READS:
        if endpoint == "getProjectInfo":
            if state.get("project") is None:
                return 410, json.dumps({"error": True, "code": "PROJECT_NOT_FOUND"}).encode()
            return 200, json.dumps(_ok({"project_options_json": state["project"]})).encode()
        if endpoint == "getObjectStructure":
            if state.get("structure") is None:
                return 410, json.dumps({"error": True, "code": "STRUCTURE_NOT_FOUND"}).encode()
            return 200, json.dumps(_ok({"object_structure_json": state["structure"]})).encode()
        if endpoint == "getRecordsMeta":
            point = (params.get("point_uuid") or [""])[0]
            return 200, json.dumps(state.get("records", {}).get(point, [])).encode()
        key = {"getPoints": "points", "getDevices": "devices", "getFiles": "files"}[endpoint]
        return 200, json.dumps(state.get(key, [])).encode()
    if endpoint in CHANGES:
        return 200, json.dumps(_ok()).encode()
    return None


def serve(handler, answer, endpoint, path, params, emit, holds, lock, number):
    """Answers the request when the model owns it; True when it did."""
    if not state.get("on") or not answer.get("model"):
        return False
    result = _answer(endpoint, path.split("/"), params)
    if result is None:
        return False
    status, data = result
    status = answer.get("status", status)
    handler.send_response(status)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(data)))
    handler.end_headers()
    try:
        if "pause_after" in answer:
            handler.wfile.write(data[:answer["pause_after"]])
            handler.wfile.flush()
            with lock:
                event = holds.setdefault(answer["pause_tag"], threading.Event())
            emit({"event": "held", "seq": number, "tag": answer["pause_tag"]})
            event.wait(30)
            data = data[answer["pause_after"]:]
        handler.wfile.write(data)
    except (BrokenPipeError, ConnectionResetError):
        handler.close_connection = True
    return True
