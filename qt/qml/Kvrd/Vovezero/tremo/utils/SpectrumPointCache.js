.pragma library
.import Kvrd.Charts 1.0 as Charts

// Caches over spectrum point arrays ({x, y} objects), keyed by the identity of
// the array. A packed series (a C++ point list) is scanned in C++ by
// SeriesTools, with the same answers. An entry stays valid while the array keeps the length it had when
// the entry was made; owners replace their arrays rather than edit them, and
// clear a point cache when they do. Absent elements (null or undefined) count
// as points whose x and y are not finite.
//
// createCache(limit): per array the metadata of the usable points, a memo of
// nearest-point answers and the peak list.
// createSummaryCache(limit): per array the bounds and flags of the chart axes.
//
// Both caches evict the entry stored first once `limit` entries are held; a hit
// does not refresh an entry, and a recomputed entry keeps its place.

var memoLimit = 2048

// Qt 6.4's Map keeps its entries in an array that grows by doubling from 8
// slots, and its delete() reads one slot past that array when the array is full
// (QTBUG-123999): a cache of 256 arrays is exactly full when it evicts. A Map
// whose size could equal its capacity therefore gets a placeholder key first,
// which makes it grow, and loses it again afterwards.
var growthKey = {}

function removeOldest(map) {
    var oldest = map.keys().next().value
    var size = map.size
    if (size >= 8 && (size & (size - 1)) === 0) {
        map.set(growthKey, null)
        map.delete(oldest)
        map.delete(growthKey)
    } else {
        map.delete(oldest)
    }
}

// The memo of nearest answers: the interface of a Map of numbers (get, has,
// set, size, keys in insertion order), holding at most `limit` keys and
// dropping its oldest for a new one. Qt 6.4's own Map searches its keys
// linearly, and an object used as a dictionary of 2048 changing keys is no
// better, so the keys live in an open-addressing table of doubles (linear
// probing, deletion by backward shift) and a ring of insertion order.
var hashScratch = new Float64Array(1)
var hashWords = new Uint32Array(hashScratch.buffer)

function NumberMemo(limit) {
    var slots = 8
    while (slots < 2 * limit)
        slots *= 2
    this.mask = slots - 1
    this.shift = 32 - Math.round(Math.log(slots) / Math.LN2)
    this.slotKeys = new Float64Array(slots)
    this.slotAnswers = new Float64Array(slots)
    this.used = new Uint8Array(slots)
    this.ring = new Float64Array(limit)
    this.head = 0
    this.limit = limit
    this.size = 0
}

NumberMemo.prototype.home = function (key) {
    hashScratch[0] = key
    return Math.imul(hashWords[0] ^ Math.imul(hashWords[1], 0x85ebca6b), 0x9e3779b1) >>> this.shift
}

// The slot holding `key`, or the empty slot where it would go.
NumberMemo.prototype.slotOf = function (key) {
    var slot = this.home(key)
    while (this.used[slot] === 1 && this.slotKeys[slot] !== key)
        slot = (slot + 1) & this.mask
    return slot
}

NumberMemo.prototype.get = function (key) {
    key = Number(key)
    if (key !== key)
        return undefined
    var slot = this.slotOf(key === 0 ? 0 : key)
    return this.used[slot] === 1 ? this.slotAnswers[slot] : undefined
}

NumberMemo.prototype.has = function (key) {
    return this.get(key) !== undefined
}

NumberMemo.prototype.set = function (key, answer) {
    key = Number(key)
    if (key !== key)
        return this
    key = key === 0 ? 0 : key // one key for 0 and -0
    var slot = this.slotOf(key)
    if (this.used[slot] !== 1) {
        if (this.size >= this.limit) {
            this.removeOldest()
            slot = this.slotOf(key)
        }
        this.used[slot] = 1
        this.slotKeys[slot] = key
        this.ring[(this.head + this.size) % this.limit] = key
        ++this.size
    }
    this.slotAnswers[slot] = answer
    return this
}

NumberMemo.prototype.keys = function () {
    var keys = []
    for (var i = 0; i < this.size; ++i)
        keys.push(this.ring[(this.head + i) % this.limit])
    return keys[Symbol.iterator]()
}

NumberMemo.prototype.removeOldest = function () {
    var slot = this.slotOf(this.ring[this.head])
    this.head = (this.head + 1) % this.limit
    --this.size
    this.used[slot] = 0
    // Pull later keys of the probe run back so that no search stops early.
    var next = slot
    for (;;) {
        next = (next + 1) & this.mask
        if (this.used[next] !== 1)
            return
        var home = this.home(this.slotKeys[next])
        var stays = slot <= next ? home > slot && home <= next : home > slot || home <= next
        if (stays)
            continue
        this.slotKeys[slot] = this.slotKeys[next]
        this.slotAnswers[slot] = this.slotAnswers[next]
        this.used[slot] = 1
        this.used[next] = 0
        slot = next
    }
}

function lengthOf(points) {
    return points ? points.length : 0
}

function xAt(points, i) {
    var point = points[i]
    return point === undefined || point === null ? NaN : Number(point.x)
}

function yAt(points, i) {
    var point = points[i]
    return point === undefined || point === null ? NaN : Number(point.y)
}

// A Map keyed by array, evicting by insertion order once `limit` entries are
// held (a cache without a finite limit never evicts).
// The last array looked up is remembered beside the Map, whose own search is
// linear in Qt 6.4, so repeated questions about one spectrum skip it.
function EntryMap(limit) {
    this.map = new Map()
    this.limit = limit === undefined || limit === null ? Infinity : Number(limit)
    this.lastKey = growthKey
    this.lastEntry = undefined
}

EntryMap.prototype.lookup = function (points, length) {
    var entry = points === this.lastKey ? this.lastEntry : this.map.get(points)
    if (entry === undefined || entry.length !== length)
        return null
    this.lastKey = points
    this.lastEntry = entry
    return entry
}

EntryMap.prototype.store = function (points, entry) {
    if (!this.map.has(points) && this.map.size >= this.limit && this.map.size > 0) {
        if (this.map.keys().next().value === this.lastKey)
            this.lastKey = growthKey
        removeOldest(this.map)
    }
    this.map.set(points, entry)
    this.lastKey = points
    this.lastEntry = entry
    return entry
}

EntryMap.prototype.clear = function () {
    this.map.clear()
    this.lastKey = growthKey
    this.lastEntry = undefined
}

function packedMetadata(points, length) {
    var m = Charts.SeriesTools.metadata(points)
    var top = m.maximumPoint
    return {
        length: length,
        indices: null,
        maximumPoint: top === null ? null : { x: top.x, y: top.y },
        sorted: m.sorted,
        allXSorted: m.allXSorted,
        minimum: m.minimum,
        maximum: m.maximum,
        nearest: new NumberMemo(memoLimit),
        peaks: null,
        packed: true
    }
}

function computeMetadata(points, length) {
    if (Charts.SeriesTools.isPacked(points))
        return packedMetadata(points, length)
    var indices = []
    var sorted = true
    var allXSorted = true
    var minimum = Infinity
    var maximum = -Infinity
    var lastX = -Infinity
    var lastUsableX = -Infinity
    var maximumIndex = -1
    var maximumX = NaN
    var maximumY = NaN
    for (var i = 0; i < length; ++i) {
        var point = points[i]
        var x = point === undefined || point === null ? NaN : Number(point.x)
        if (x - x !== 0) { // not finite
            allXSorted = false
            continue
        }
        if (x < lastX)
            allXSorted = false
        lastX = x
        if (x < minimum)
            minimum = x
        if (x > maximum)
            maximum = x
        var y = Number(point.y)
        if (y - y !== 0)
            continue
        if (maximumIndex < 0 || y > maximumY) {
            maximumIndex = i
            maximumX = x
            maximumY = y
        }
        if (x < lastUsableX)
            sorted = false
        lastUsableX = x
        indices.push(i)
    }
    var found = minimum <= maximum
    return {
        length: length,
        indices: indices,
        maximumPoint: maximumIndex < 0 ? null : { x: maximumX, y: maximumY },
        sorted: sorted,
        allXSorted: allXSorted,
        minimum: found ? minimum : NaN,
        maximum: found ? maximum : NaN,
        nearest: new NumberMemo(memoLimit),
        peaks: null
    }
}

// First entry p of `indices` whose point's x is not below `target`.
function lowerBound(points, indices, target) {
    var lo = 0
    var hi = indices.length
    while (lo < hi) {
        var mid = (lo + hi) >>> 1
        if (xAt(points, indices[mid]) < target)
            lo = mid + 1
        else
            hi = mid
    }
    return lo
}

// Sorted points: the lower neighbour wins a tie, and of equal x the first one.
function nearestSorted(points, indices, frequency) {
    var p = lowerBound(points, indices, frequency)
    var best = -1
    var bestDistance = Infinity
    if (p > 0) {
        var leftX = xAt(points, indices[p - 1])
        best = indices[lowerBound(points, indices, leftX)]
        bestDistance = Math.abs(leftX - frequency)
    }
    if (p < indices.length) {
        var distance = Math.abs(xAt(points, indices[p]) - frequency)
        if (best < 0 || distance < bestDistance)
            best = indices[p]
    }
    return best
}

// Unordered points: the earliest of the strictly nearest.
function nearestScan(points, indices, frequency) {
    var best = -1
    var bestDistance = Infinity
    for (var k = 0; k < indices.length; ++k) {
        var distance = Math.abs(xAt(points, indices[k]) - frequency)
        if (best < 0 || distance < bestDistance) {
            best = indices[k]
            bestDistance = distance
        }
    }
    return best
}

// Local maxima of |y| between the first and the last point, each flagged as
// significant against the median and the top of all finite amplitudes.
function computePeaks(points, length) {
    var levels = new Float64Array(length) // |y|, NaN where not a number
    var finite = []
    for (var i = 0; i < length; ++i) {
        var value = Math.abs(yAt(points, i))
        levels[i] = value
        if (value - value === 0)
            finite.push(value)
    }
    finite.sort(function (a, b) {
        return a - b
    })
    var count = finite.length
    var median = count > 0 ? finite[Math.floor(count / 2)] : 0
    var top = count > 0 ? finite[count - 1] : 0
    var levelFloor = Math.max(4 * median, 0.0001 * top)
    var heightFloor = Math.max(0.5 * median, 0.00001 * top)
    var result = []
    for (var j = 1; j < length - 1; ++j) {
        var a = levels[j]
        var left = levels[j - 1]
        var right = levels[j + 1]
        if (a - a !== 0 || a < left || a < right)
            continue
        var x = xAt(points, j)
        if (x - x !== 0)
            continue
        // A non-finite neighbour makes the height NaN, which no floor rejects.
        var significant = !(a < levelFloor) && !(a - Math.max(left, right) < heightFloor)
        result.push({ frequency: x, amplitude: a, index: j, significant: significant })
    }
    return result
}

function PointCache(limit) {
    this.entries = new EntryMap(limit)
}

PointCache.prototype.metadata = function (points) {
    var length = lengthOf(points)
    var entry = this.entries.lookup(points, length)
    if (entry === null)
        entry = this.entries.store(points, computeMetadata(points, length))
    return entry
}

PointCache.prototype.nearest = function (points, frequency) {
    var f = Number(frequency)
    if (lengthOf(points) === 0 || !isFinite(f))
        return -1
    var entry = this.metadata(points)
    var memo = entry.nearest
    var known = memo.get(f)
    if (known !== undefined)
        return known
    var answer = entry.packed === true ? Charts.SeriesTools.nearestIndex(points, f, entry.sorted)
        : entry.sorted ? nearestSorted(points, entry.indices, f) : nearestScan(points, entry.indices, f)
    memo.set(f, answer) // drops the oldest frequency when the memo is full
    return answer
}

// The peak list; of a packed series an opaque value for SeriesTools.nearestPeak.
PointCache.prototype.peaks = function (points) {
    var entry = this.metadata(points)
    if (entry.peaks === null)
        entry.peaks = entry.packed === true ? Charts.SeriesTools.peaks(points) : computePeaks(points, entry.length)
    return entry.peaks
}

PointCache.prototype.clear = function () {
    this.entries.clear()
}

function createCache(limit) {
    return new PointCache(limit)
}

function computeSummary(points, length) {
    if (Charts.SeriesTools.isPacked(points))
        return Charts.SeriesTools.summary(points)
    var entry = {
        length: length,
        minimumX: Infinity,
        maximumX: -Infinity,
        minimumY: Infinity,
        maximumY: -Infinity,
        positiveX: Infinity,
        negativeY: false,
        sorted: true,
        maximumPoint: null
    }
    var lastX = -Infinity
    var maximumY = -Infinity
    for (var i = 0; i < length; ++i) {
        var point = points[i]
        if (!point)
            continue
        var x = Number(point.x)
        var y = Number(point.y)
        var finiteX = isFinite(x)
        var finiteY = isFinite(y)
        if (finiteY && y < 0)
            entry.negativeY = true
        if (finiteX && x > 0 && x < entry.positiveX)
            entry.positiveX = x
        if (!finiteX || !finiteY)
            continue
        if (x < entry.minimumX)
            entry.minimumX = x
        if (x > entry.maximumX)
            entry.maximumX = x
        if (y < entry.minimumY)
            entry.minimumY = y
        if (y > entry.maximumY)
            entry.maximumY = y
        if (x < lastX)
            entry.sorted = false
        lastX = x
        if (entry.maximumPoint === null || y > maximumY) {
            entry.maximumPoint = point
            maximumY = y
        }
    }
    return entry
}

function SummaryCache(limit) {
    this.entries = new EntryMap(limit)
}

SummaryCache.prototype.get = function (points) {
    var length = lengthOf(points)
    var entry = this.entries.lookup(points, length)
    if (entry === null)
        entry = this.entries.store(points, computeSummary(points, length))
    return entry
}

SummaryCache.prototype.clear = function () {
    this.entries.clear()
}

function createSummaryCache(limit) {
    return new SummaryCache(limit)
}
