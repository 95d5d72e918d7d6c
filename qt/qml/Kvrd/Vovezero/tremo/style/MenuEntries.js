.pragma library

// Menu entries made by an Instantiator: where an entry goes in the menu and
// how it leaves it. An instantiator made during an asynchronous load (the
// program's workspace is one) announces its entries out of order, last first,
// so an entry's index among the instantiator's entries is not yet its menu
// position; it goes after the entries of lower index that the menu already
// holds.

function holds(menu, object) {
    for (let i = 0; i < menu.count; ++i) {
        if (menu.itemAt(i) === object)
            return true
    }
    return false
}

// The menu position of the instantiator's entry `index`; `first` is the
// menu position of the instantiator's first entry (0 when its entries come
// first).
function position(menu, instantiator, index, first) {
    let at = first === undefined ? 0 : first
    for (let i = 0; i < index; ++i) {
        const earlier = instantiator.objectAt(i)
        if (earlier && holds(menu, earlier))
            ++at
    }
    return at
}

// Takes the entry out of the menu without destroying it: the instantiator
// destroys its own objects.
function take(menu, object) {
    for (let i = 0; i < menu.count; ++i) {
        if (menu.itemAt(i) === object) {
            menu.takeItem(i)
            return
        }
    }
}
