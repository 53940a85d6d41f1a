# The benchmark programs; each takes its size and returns a checksum.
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
