# The benchmark programs; each takes its size and returns a checksum.
import functools
import math
import sys
import time


def fib_rec(n):
    return n if n < 2 else fib_rec(n - 1) + fib_rec(n - 2)


def fib(n):
    return fib_rec(n)


def sieve(n):
    flags = [True] * (n + 1)
    count = 0
    i = 2
    while i <= n:
        if flags[i]:
            count += 1
            j = i * i
            while j <= n:
                flags[j] = False
                j += i
        i += 1
    return count


def strings(n):
    s = ""
    for i in range(n):
        s += "ab"
        if i % 10 == 0:
            s += str(i)
    return len(s)


class Point:
    __slots__ = ("x", "y")

    def __init__(self):
        self.x = 0
        self.y = 0


def fields(n):
    p = Point()
    for _ in range(n):
        p.x += 1
        p.y += p.x % 3
    return p.x + p.y


class Counter:
    __slots__ = ("n",)

    def __init__(self):
        self.n = 0

    def add(self, k):
        self.n += k


def calls(n):
    c = Counter()
    step = 3
    f = lambda x: x % step
    for i in range(n):
        c.add(f(i))
    return c.n


def vec_sort(n):
    v = []
    x = 42
    for _ in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        v.append(x)
    v.sort()
    return v[n // 2]


SOLAR_MASS = 4.0 * 3.141592653589793 * 3.141592653589793
DAYS_PER_YEAR = 365.24
SOLAR_SYSTEM = [
    [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, SOLAR_MASS],
    [4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
     1.66007664274403694e-03 * DAYS_PER_YEAR, 7.69901118419740425e-03 * DAYS_PER_YEAR,
     -6.90460016972063023e-05 * DAYS_PER_YEAR, 9.54791938424326609e-04 * SOLAR_MASS],
    [8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
     -2.76742510726862411e-03 * DAYS_PER_YEAR, 4.99852801234917238e-03 * DAYS_PER_YEAR,
     2.30417297573763929e-05 * DAYS_PER_YEAR, 2.85885980666130812e-04 * SOLAR_MASS],
    [1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
     2.96460137564761618e-03 * DAYS_PER_YEAR, 2.37847173959480950e-03 * DAYS_PER_YEAR,
     -2.96589568540237556e-05 * DAYS_PER_YEAR, 4.36624404335156298e-05 * SOLAR_MASS],
    [1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
     2.68067772490389322e-03 * DAYS_PER_YEAR, 1.62824170038242295e-03 * DAYS_PER_YEAR,
     -9.51592254519715870e-05 * DAYS_PER_YEAR, 5.15138902046611451e-05 * SOLAR_MASS],
]


class Body:  # attributes in a dict, like Rune's Objects
    def __init__(self, x, y, z, vx, vy, vz, m):
        self.x, self.y, self.z, self.vx, self.vy, self.vz, self.m = x, y, z, vx, vy, vz, m


class SlotBody(Body):  # fixed fields, like Rune's structs
    __slots__ = ("x", "y", "z", "vx", "vy", "vz", "m")


def advance(bodies, dt):
    n = len(bodies)
    for i in range(n):
        b = bodies[i]
        for j in range(i + 1, n):
            c = bodies[j]
            dx, dy, dz = b.x - c.x, b.y - c.y, b.z - c.z
            d2 = dx * dx + dy * dy + dz * dz
            mag = dt / (d2 * math.sqrt(d2))
            bm, cm = b.m * mag, c.m * mag
            b.vx -= dx * cm
            b.vy -= dy * cm
            b.vz -= dz * cm
            c.vx += dx * bm
            c.vy += dy * bm
            c.vz += dz * bm
    for b in bodies:
        b.x += dt * b.vx
        b.y += dt * b.vy
        b.z += dt * b.vz


def energy(bodies):
    e = 0.0
    n = len(bodies)
    for i in range(n):
        b = bodies[i]
        e += 0.5 * b.m * (b.vx * b.vx + b.vy * b.vy + b.vz * b.vz)
        for j in range(i + 1, n):
            c = bodies[j]
            dx, dy, dz = b.x - c.x, b.y - c.y, b.z - c.z
            e -= b.m * c.m / math.sqrt(dx * dx + dy * dy + dz * dz)
    return e


def simulate(kind, n):
    bodies = [kind(*b) for b in SOLAR_SYSTEM]
    px = py = pz = 0.0
    for b in bodies:
        px += b.vx * b.m
        py += b.vy * b.m
        pz += b.vz * b.m
    sun = bodies[0]
    sun.vx = 0.0 - px / sun.m
    sun.vy = 0.0 - py / sun.m
    sun.vz = 0.0 - pz / sun.m
    for _ in range(n):
        advance(bodies, 0.01)
    return math.floor((0.0 - energy(bodies)) * 1000000000.0)


def nbody(n):
    return simulate(Body, n)


def nbody_struct(n):
    return simulate(SlotBody, n)


class Particle:
    __slots__ = ("pos", "vel")

    def __init__(self, pos, vel):
        self.pos, self.vel = pos, vel

    def step(self):
        self.pos += self.vel
        if self.outside():
            self.bounce()

    def outside(self):
        return self.pos > 1000 or self.pos < -1000

    def bounce(self):
        self.vel = 0 - self.vel

    def energy(self):
        return self.vel * self.vel


def methods(n):
    ps = [Particle(k * 7, k * 3 - 13) for k in range(10)]
    total = 0
    for i in range(n):
        p = ps[i % 10]
        p.step()
        total += p.energy() + int(math.fmod(p.pos, 5))
    return total


def objects(n):
    items = [{"id": i, "score": i % 100, "label": f"item {i}"} for i in range(n)]
    for o in items:
        o["score"] += o["id"] % 7
    total = 0
    for o in items:
        total += o["score"] + len(o["label"])
    return total


def words(n):
    parts = []
    x = 7
    for _ in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        parts.append(f"w{x % 5000}")
    text = " ".join(parts)
    counts = {}
    for w in text.split(" "):
        counts[w] = counts.get(w, 0) + 1
    keys = sorted(counts)
    return len("".join(keys)) + counts[keys[0]]


class Rec:
    __slots__ = ("key", "id")

    def __init__(self, key, id):
        self.key = key
        self.id = id


def sort_structs(n):
    v = []
    x = 42
    for i in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        v.append(Rec(x % 1000, i))
    v.sort(key=functools.cmp_to_key(lambda a, b: (a.key > b.key) - (a.key < b.key) if a.key != b.key else (a.id > b.id) - (a.id < b.id)))
    first = v[0].id + v[n // 2].id + v[n - 1].id
    v.sort(key=functools.cmp_to_key(lambda a, b: (b.id > a.id) - (b.id < a.id)))
    return first + v[0].id + v[n // 3].id


INC, ADD_TO, REM, NOP, LOOP, HALT = range(6)


def interp(n):
    code = [(INC, 0), (ADD_TO, 0, 1), (REM, 1, 1000003), (NOP,), (LOOP, 0, n, 0), (HALT,)]
    regs = [0, 0]
    pc = 0
    while True:
        op = code[pc]
        tag = op[0]
        if tag == INC:
            regs[op[1]] += 1
            pc += 1
        elif tag == ADD_TO:
            regs[op[2]] += regs[op[1]]
            pc += 1
        elif tag == REM:
            regs[op[1]] %= op[2]
            pc += 1
        elif tag == NOP:
            pc += 1
        elif tag == LOOP:
            pc = op[3] if regs[op[1]] < op[2] else pc + 1
        else:
            break
    return regs[1]


# Dijkstra's search over a grid, with a binary heap of (distance, cell) tuples written out.
def heap_push(heap, item):
    heap.append(item)
    i = len(heap) - 1
    while i > 0:
        parent = (i - 1) // 2
        above = heap[parent]
        if above[0] <= item[0]:
            break
        heap[i] = above
        i = parent
    heap[i] = item


def heap_pop(heap):
    top = heap[0]
    last = heap.pop()
    n = len(heap)
    if n > 0:
        i = 0
        while True:
            child = 2 * i + 1
            if child >= n:
                break
            if child + 1 < n and heap[child + 1][0] < heap[child][0]:
                child += 1
            if heap[child][0] >= last[0]:
                break
            heap[i] = heap[child]
            i = child
        heap[i] = last
    return top


def grid_path(n):
    weights = []
    x = 42
    for _ in range(n * n):
        x = (x * 1103515245 + 12345) % 2147483648
        weights.append(x % 9 + 1)
    dist = [-1] * (n * n)
    heap = []
    heap_push(heap, (0, 0))
    while heap:
        d, cell = heap_pop(heap)
        if dist[cell] >= 0:
            continue
        dist[cell] = d
        r, c = cell // n, cell % n
        if r > 0 and dist[cell - n] < 0:
            heap_push(heap, (d + weights[cell - n], cell - n))
        if r + 1 < n and dist[cell + n] < 0:
            heap_push(heap, (d + weights[cell + n], cell + n))
        if c > 0 and dist[cell - 1] < 0:
            heap_push(heap, (d + weights[cell - 1], cell - 1))
        if c + 1 < n and dist[cell + 1] < 0:
            heap_push(heap, (d + weights[cell + 1], cell + 1))
    return dist[n * n - 1] + dist[n * (n // 2)]


# An arithmetic text of `n` numbers tokenized, then parsed and worked out by recursive descent.
def expression_text(n):
    parts = []
    depth = 0
    x = 7
    for i in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        if depth < 5 and x % 4 == 0:
            parts.append("(")
            depth += 1
        x = (x * 1103515245 + 12345) % 2147483648
        parts.append(str(x % 1000))
        x = (x * 1103515245 + 12345) % 2147483648
        while depth > 0 and x % 3 == 0:
            parts.append(")")
            depth -= 1
            x = (x * 1103515245 + 12345) % 2147483648
        if i + 1 < n:
            parts.append((" + ", " - ", " * ", " / ")[x % 4])
    parts.append(")" * depth)
    return "".join(parts)


def tokenize(text):
    tokens = []
    reading = False
    num = 0
    for c in text:
        if "0" <= c <= "9":
            num = num * 10 + (ord(c) - 48)
            reading = True
        else:
            if reading:
                tokens.append(("num", num))
                num = 0
                reading = False
            if c != " ":
                tokens.append(("op", c))
    if reading:
        tokens.append(("num", num))
    return tokens


class Parser:
    __slots__ = ("tokens", "at")

    def __init__(self, tokens):
        self.tokens = tokens
        self.at = 0


def parse_sum(p):
    value = parse_product(p)
    while p.at < len(p.tokens):
        kind, op = p.tokens[p.at]
        if kind != "op" or (op != "+" and op != "-"):
            break
        p.at += 1
        right = parse_product(p)
        value = (value + right) % 1000003 if op == "+" else (value - right + 1000003) % 1000003
    return value


def parse_product(p):
    value = parse_factor(p)
    while p.at < len(p.tokens):
        kind, op = p.tokens[p.at]
        if kind != "op" or (op != "*" and op != "/"):
            break
        p.at += 1
        right = parse_factor(p)
        value = value * right % 1000003 if op == "*" else value // (right % 7 + 1)
    return value


def parse_factor(p):
    kind, v = p.tokens[p.at]
    p.at += 1
    if kind == "num":
        return v
    value = parse_sum(p)
    p.at += 1
    return value


def parse_exprs(n):
    p = Parser(tokenize(expression_text(n)))
    return parse_sum(p) + len(p.tokens)


# A doubly linked list built, walked and dropped whole, 20 times.
class Node:
    __slots__ = ("value", "prev", "next")

    def __init__(self, value, prev):
        self.value = value
        self.prev = prev
        self.next = None


def build_list(n):
    head = Node(0, None)
    tail = head
    for i in range(1, n):
        node = Node(i, tail)
        tail.next = node
        tail = node
    return head


def list_sum(head):
    total = 0
    at = head
    while at is not None:
        total += at.value
        at = at.next
    return total


def list_drop(n):
    total = 0
    for round_ in range(20):
        total += list_sum(build_list(n)) % 1000 + round_
    return total


# The same list unlinked node by node before it goes.
def list_unlink(n):
    total = 0
    for round_ in range(20):
        head = build_list(n)
        total += list_sum(head) % 1000 + round_
        at = head
        while at is not None:
            following = at.next
            at.prev = None
            at.next = None
            at = following
    return total


# A dict of integer keys filled, half emptied from its oldest key on, walked, and emptied;
# then a window of a thousand live keys slid across as many. Five rounds.
def map_churn(n):
    total = 0
    for round_ in range(5):
        m = {}
        for k in range(n):
            m[k] = k * 3 + round_
        for k in range(0, n, 2):
            del m[k]
        for v in m.values():
            total += v % 1000
        for k in range(1, n, 2):
            total += m.pop(k) % 7
        if not m:
            total += 1
        live = {}
        for k in range(n):
            live[k] = k
            if k >= 1000:
                total += live.pop(k - 1000) % 5
        for v in live.values():
            total += v % 3
    return total


# python3 programs.py NAME SIZE REPEATS: prints the checksum and the fastest time in seconds.
if __name__ == "__main__":
    fn = globals()[sys.argv[1]]
    size, repeats = int(sys.argv[2]), int(sys.argv[3])
    sys.setrecursionlimit(10000)
    best = None
    for _ in range(repeats):
        t = time.perf_counter()
        result = fn(size)
        elapsed = time.perf_counter() - t
        best = elapsed if best is None else min(best, elapsed)
    print(result, best)
