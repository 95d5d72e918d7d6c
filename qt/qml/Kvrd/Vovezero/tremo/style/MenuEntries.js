.pragma library

// Menu entries made by an Instantiator: where an entry goes in the menu and
// how it leaves it. An instantiator made during an asynchronous load (the
// program's workspace is one) announces its entries out of order, last first,
// so an entry's index among the instantiator's entries is not yet its menu
// position; it goes after the entries of lower index that the menu already
// holds. The instantiator's entries come first in the menu.

function indexIn(menu, object) {
    for (let i = 0; i < menu.count; ++i) {
        if (menu.itemAt(i) === object)
            return i
    }
    return -1
}

// The menu position of the instantiator's entry `index`.
function position(menu, instantiator, index) {
    let at = 0
    for (let i = 0; i < index; ++i) {
        const earlier = instantiator.objectAt(i)
        if (earlier && indexIn(menu, earlier) >= 0)
            ++at
    }
    return at
}

// Takes the entry out of the menu without destroying it: the instantiator
// destroys its own objects.
function take(menu, object) {
    const at = indexIn(menu, object)
    if (at >= 0)
        menu.takeItem(at)
}
