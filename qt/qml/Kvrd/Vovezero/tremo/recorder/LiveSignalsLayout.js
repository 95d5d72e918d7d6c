.pragma library

// Layout of the live signals view's channel cards, kept apart from the view so
// that tests call it directly.

var spacing = 6

// The number of card rows for `count` cards in an area of availableWidth ×
// availableHeight px. Each row count is scored by how far the cards' aspect
// ratio lies from 3.6 : 1, by cells lower than 90 px and by rows of unequal
// length; an evenly filled grid (at least two rows of at least two cards,
// cells of at least 90 px) beats every other candidate. Operator mode allows
// narrower columns (200 px instead of 300 px). Four cards always make two rows.
function compactRowCount(count, availableWidth, availableHeight, operatorMode) {
    const n = Math.floor(Number(count))
    if (!(n >= 1))
        return 0
    if (n === 4)
        return 2
    const s = spacing
    const width = Number(availableWidth)
    const height = Number(availableHeight)
    const W = isFinite(width) ? Math.max(1, width) : 1
    const H = isFinite(height) ? Math.max(1, height) : 1
    const minimumColumnWidth = operatorMode === true ? 200 : 300
    const columnLimit = Math.max(1, Math.min(4, Math.floor((W + s) / minimumColumnWidth)))

    let bestRows = n
    let bestScore = Infinity
    let balancedRows = 0
    let balancedScore = Infinity
    for (let r = Math.ceil(n / columnLimit); r <= n; ++r) {
        const low = Math.floor(n / r)
        const high = Math.ceil(n / r)
        const cellHeight = Math.max(1, (H - (r - 1) * s) / r)
        let score = 0
        for (let i = 0; i < r; ++i) {
            const columns = i < n % r ? low + 1 : low
            const cellWidth = Math.max(1, (W - (columns - 1) * s) / columns)
            score += Math.abs(Math.log(cellWidth / cellHeight / 3.6)) / r
            score += Math.max(0, 90 - cellHeight) / 90 / r
        }
        score += 0.18 * (high - low) / high
        if (high === low && r > 1 && low > 1 && cellHeight >= 90 && score < balancedScore) {
            balancedRows = r
            balancedScore = score
        }
        if (score < bestScore) {
            bestRows = r
            bestScore = score
        }
    }
    return balancedRows > 0 ? balancedRows : bestRows
}

// Cards per row for `count` cards over `rows` rows: the longer rows first.
function rowColumns(row, count, rows) {
    const r = Math.max(1, rows)
    const base = Math.floor(count / r)
    return base + (row < count % r ? 1 : 0)
}

// The channel index of the first card of `row`.
function rowStart(row, count, rows) {
    const r = Math.max(1, rows)
    const base = Math.floor(count / r)
    return row * base + Math.min(row, count % r)
}
