import QtQml

// Test double of the shared background queue: `tasks` in queue order, one map
// per job with id, title, detail, progress (-1 while unknown) and cancelling.
// A test adds, updates and finishes jobs; cancel() marks a job as the queue
// does and logs the call.
QtObject {
    id: queue

    objectName: "backgroundTasks"

    property var tasks: []
    readonly property bool busy: tasks.length > 0
    property int nextId: 1
    // Every call of cancel(), oldest first, as {name, args}.
    property var calls: []

    function reset() {
        tasks = []
        calls = []
    }

    function callsOf(name) {
        return calls.filter(call => call.name === name)
    }

    function add(title, detail, progress) {
        const id = "job-" + nextId++
        tasks = tasks.concat([{
                                  id: id,
                                  title: title,
                                  detail: detail === undefined ? "В очереди" : detail,
                                  progress: progress === undefined ? -1 : progress,
                                  cancelling: false
                              }])
        return id
    }

    function update(id, changes) {
        tasks = tasks.map(task => task.id === id ? Object.assign({}, task, changes) : task)
    }

    function finish(id) {
        tasks = tasks.filter(task => task.id !== id)
    }

    function cancel(id) {
        calls = calls.concat([{ name: "cancel", args: [id] }])
        if (tasks.some(task => task.id === id))
            update(id, { cancelling: true, detail: "Отмена…" })
    }
}
