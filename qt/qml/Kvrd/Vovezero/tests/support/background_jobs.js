.pragma library

// Queue moves for the fake of the session's job service (FakeBackgroundTasks):
// jobs are added, changed and finished as the shared queue would, keeping
// `busy` in step with the list.

let nextId = 1

// Appends a job and answers its id; `detail` defaults to the queue's "В
// очереди", `progress` to -1 (unknown).
function add(queue, title, detail, progress) {
    const id = "job-" + nextId++
    queue.tasks = queue.tasks.concat([{
                                          id: id,
                                          title: title,
                                          detail: detail === undefined ? "В очереди" : detail,
                                          progress: progress === undefined ? -1 : progress,
                                          cancelling: false
                                      }])
    queue.busy = true
    return id
}

function update(queue, id, changes) {
    queue.tasks = queue.tasks.map(task => task.id === id ? Object.assign({}, task, changes) : task)
}

// What the queue does on cancel(id): the job is marked until it ends.
function markCancelling(queue, id) {
    update(queue, id, { cancelling: true, detail: "Отмена…" })
}

function finish(queue, id) {
    queue.tasks = queue.tasks.filter(task => task.id !== id)
    queue.busy = queue.tasks.length > 0
}
