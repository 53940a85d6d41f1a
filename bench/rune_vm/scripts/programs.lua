-- The benchmark programs; each takes its size and returns a checksum.
local P = {}

local function fib_rec(n) if n < 2 then return n end return fib_rec(n - 1) + fib_rec(n - 2) end
function P.fib(n) return fib_rec(n) end

function P.sieve(n)
  local flags = {}
  for i = 0, n do flags[i] = true end
  local count = 0
  local i = 2
  while i <= n do
    if flags[i] then
      count = count + 1
      local j = i * i
      while j <= n do flags[j] = false; j = j + i end
    end
    i = i + 1
  end
  return count
end

function P.strings(n)
  local parts = {}
  for i = 0, n - 1 do
    parts[#parts + 1] = "ab"
    if i % 10 == 0 then parts[#parts + 1] = tostring(i) end
  end
  return #table.concat(parts)
end

function P.fields(n)
  local p = { x = 0, y = 0 }
  for i = 0, n - 1 do
    p.x = p.x + 1
    p.y = p.y + p.x % 3
  end
  return p.x + p.y
end

local Counter = {}
Counter.__index = Counter
function Counter:add(k) self.n = self.n + k end

function P.calls(n)
  local c = setmetatable({ n = 0 }, Counter)
  local step = 3
  local f = function(x) return x % step end
  for i = 0, n - 1 do c:add(f(i)) end
  return c.n
end

function P.vec_sort(n)
  local v = {}
  local x = 42
  for i = 0, n - 1 do
    x = (x * 1103515245 + 12345) % 2147483648
    v[#v + 1] = x
  end
  table.sort(v)
  return v[n // 2 + 1]
end

return P
