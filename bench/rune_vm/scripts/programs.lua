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

-- N-body over tables (Rune's Objects and structs are both tables here).
local function solar_system()
  local sm = 4.0 * 3.141592653589793 * 3.141592653589793
  local dpy = 365.24
  return {
    {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, sm},
    {4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
     1.66007664274403694e-03 * dpy, 7.69901118419740425e-03 * dpy, -6.90460016972063023e-05 * dpy,
     9.54791938424326609e-04 * sm},
    {8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
     -2.76742510726862411e-03 * dpy, 4.99852801234917238e-03 * dpy, 2.30417297573763929e-05 * dpy,
     2.85885980666130812e-04 * sm},
    {1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
     2.96460137564761618e-03 * dpy, 2.37847173959480950e-03 * dpy, -2.96589568540237556e-05 * dpy,
     4.36624404335156298e-05 * sm},
    {1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
     2.68067772490389322e-03 * dpy, 1.62824170038242295e-03 * dpy, -9.51592254519715870e-05 * dpy,
     5.15138902046611451e-05 * sm},
  }
end

local function advance(bodies, dt)
  local n = #bodies
  for i = 1, n do
    local b = bodies[i]
    for j = i + 1, n do
      local c = bodies[j]
      local dx, dy, dz = b.x - c.x, b.y - c.y, b.z - c.z
      local d2 = dx * dx + dy * dy + dz * dz
      local mag = dt / (d2 * math.sqrt(d2))
      local bm, cm = b.m * mag, c.m * mag
      b.vx = b.vx - dx * cm
      b.vy = b.vy - dy * cm
      b.vz = b.vz - dz * cm
      c.vx = c.vx + dx * bm
      c.vy = c.vy + dy * bm
      c.vz = c.vz + dz * bm
    end
  end
  for i = 1, n do
    local b = bodies[i]
    b.x = b.x + dt * b.vx
    b.y = b.y + dt * b.vy
    b.z = b.z + dt * b.vz
  end
end

local function energy(bodies)
  local e = 0.0
  local n = #bodies
  for i = 1, n do
    local b = bodies[i]
    e = e + 0.5 * b.m * (b.vx * b.vx + b.vy * b.vy + b.vz * b.vz)
    for j = i + 1, n do
      local c = bodies[j]
      local dx, dy, dz = b.x - c.x, b.y - c.y, b.z - c.z
      e = e - b.m * c.m / math.sqrt(dx * dx + dy * dy + dz * dz)
    end
  end
  return e
end

function P.nbody(n)
  local bodies = {}
  for i, b in ipairs(solar_system()) do
    bodies[i] = { x = b[1], y = b[2], z = b[3], vx = b[4], vy = b[5], vz = b[6], m = b[7] }
  end
  local px, py, pz = 0.0, 0.0, 0.0
  for _, b in ipairs(bodies) do
    px = px + b.vx * b.m
    py = py + b.vy * b.m
    pz = pz + b.vz * b.m
  end
  local sun = bodies[1]
  sun.vx = 0.0 - px / sun.m
  sun.vy = 0.0 - py / sun.m
  sun.vz = 0.0 - pz / sun.m
  for _ = 1, n do advance(bodies, 0.01) end
  return math.floor((0.0 - energy(bodies)) * 1000000000.0)
end
P.nbody_struct = P.nbody

local Particle = {}
Particle.__index = Particle
function Particle:step()
  self.pos = self.pos + self.vel
  if self:outside() then self:bounce() end
end
function Particle:outside() return self.pos > 1000 or self.pos < -1000 end
function Particle:bounce() self.vel = 0 - self.vel end
function Particle:energy() return self.vel * self.vel end

function P.methods(n)
  local ps = {}
  for k = 0, 9 do ps[k] = setmetatable({ pos = k * 7, vel = k * 3 - 13 }, Particle) end
  local total = 0
  for i = 0, n - 1 do
    local p = ps[i % 10]
    p:step()
    total = total + p:energy() + math.fmod(p.pos, 5)
  end
  return total
end

function P.objects(n)
  local items = {}
  for i = 0, n - 1 do items[#items + 1] = { id = i, score = i % 100, label = "item " .. i } end
  for _, o in ipairs(items) do o.score = o.score + o.id % 7 end
  local total = 0
  for _, o in ipairs(items) do total = total + o.score + #o.label end
  return total
end

function P.words(n)
  local parts = {}
  local x = 7
  for i = 0, n - 1 do
    x = (x * 1103515245 + 12345) % 2147483648
    parts[#parts + 1] = "w" .. (x % 5000)
  end
  local text = table.concat(parts, " ")
  local counts = {}
  for w in string.gmatch(text, "[^ ]+") do counts[w] = (counts[w] or 0) + 1 end
  local keys = {}
  for k in pairs(counts) do keys[#keys + 1] = k end
  table.sort(keys)
  return #table.concat(keys) + counts[keys[1]]
end

function P.sort_structs(n)
  local v = {}
  local x = 42
  for i = 0, n - 1 do
    x = (x * 1103515245 + 12345) % 2147483648
    v[#v + 1] = { key = x % 1000, id = i }
  end
  table.sort(v, function(a, b) if a.key ~= b.key then return a.key < b.key end return a.id < b.id end)
  local first = v[1].id + v[n // 2 + 1].id + v[n].id
  table.sort(v, function(a, b) return b.id < a.id end)
  return first + v[1].id + v[n // 3 + 1].id
end

function P.interp(n)
  local code = {
    { tag = "inc", r = 1 },
    { tag = "add_to", src = 1, dst = 2 },
    { tag = "rem", r = 2, m = 1000003 },
    { tag = "nop" },
    { tag = "loop", r = 1, limit = n, to = 1 },
    { tag = "halt" },
  }
  local regs = { 0, 0 }
  local pc = 1
  while true do
    local op = code[pc]
    local tag = op.tag
    if tag == "inc" then regs[op.r] = regs[op.r] + 1; pc = pc + 1
    elseif tag == "add_to" then regs[op.dst] = regs[op.dst] + regs[op.src]; pc = pc + 1
    elseif tag == "rem" then regs[op.r] = regs[op.r] % op.m; pc = pc + 1
    elseif tag == "nop" then pc = pc + 1
    elseif tag == "loop" then if regs[op.r] < op.limit then pc = op.to else pc = pc + 1 end
    else break end
  end
  return regs[2]
end

-- Dijkstra's search over a grid, with a binary heap of {distance, cell} pairs written out.
local function heap_push(heap, item)
  local i = #heap + 1
  while i > 1 do
    local parent = i // 2
    local above = heap[parent]
    if above[1] <= item[1] then break end
    heap[i] = above
    i = parent
  end
  heap[i] = item
end

local function heap_pop(heap)
  local top = heap[1]
  local last = heap[#heap]
  heap[#heap] = nil
  local n = #heap
  if n > 0 then
    local i = 1
    while true do
      local child = 2 * i
      if child > n then break end
      if child + 1 <= n and heap[child + 1][1] < heap[child][1] then child = child + 1 end
      if heap[child][1] >= last[1] then break end
      heap[i] = heap[child]
      i = child
    end
    heap[i] = last
  end
  return top
end

function P.grid_path(n)
  local weights = {}
  local x = 42
  for i = 0, n * n - 1 do
    x = (x * 1103515245 + 12345) % 2147483648
    weights[i] = x % 9 + 1
  end
  local dist = {}
  for i = 0, n * n - 1 do dist[i] = -1 end
  local heap = {}
  heap_push(heap, { 0, 0 })
  while #heap > 0 do
    local top = heap_pop(heap)
    local d, cell = top[1], top[2]
    if dist[cell] < 0 then
      dist[cell] = d
      local r, c = cell // n, cell % n
      if r > 0 and dist[cell - n] < 0 then heap_push(heap, { d + weights[cell - n], cell - n }) end
      if r + 1 < n and dist[cell + n] < 0 then heap_push(heap, { d + weights[cell + n], cell + n }) end
      if c > 0 and dist[cell - 1] < 0 then heap_push(heap, { d + weights[cell - 1], cell - 1 }) end
      if c + 1 < n and dist[cell + 1] < 0 then heap_push(heap, { d + weights[cell + 1], cell + 1 }) end
    end
  end
  return dist[n * n - 1] + dist[n * (n // 2)]
end

-- An arithmetic text of `n` numbers tokenized, then parsed and worked out by recursive descent.
local function expression_text(n)
  local parts = {}
  local depth = 0
  local x = 7
  for i = 0, n - 1 do
    x = (x * 1103515245 + 12345) % 2147483648
    if depth < 5 and x % 4 == 0 then parts[#parts + 1] = "("; depth = depth + 1 end
    x = (x * 1103515245 + 12345) % 2147483648
    parts[#parts + 1] = tostring(x % 1000)
    x = (x * 1103515245 + 12345) % 2147483648
    while depth > 0 and x % 3 == 0 do
      parts[#parts + 1] = ")"
      depth = depth - 1
      x = (x * 1103515245 + 12345) % 2147483648
    end
    if i + 1 < n then
      local k = x % 4
      parts[#parts + 1] = k == 0 and " + " or k == 1 and " - " or k == 2 and " * " or " / "
    end
  end
  while depth > 0 do parts[#parts + 1] = ")"; depth = depth - 1 end
  return table.concat(parts)
end

local function tokenize(text)
  local tokens = {}
  local reading = false
  local num = 0
  for i = 1, #text do
    local b = string.byte(text, i)
    if b >= 48 and b <= 57 then
      num = num * 10 + (b - 48)
      reading = true
    else
      if reading then tokens[#tokens + 1] = { "num", num }; num = 0; reading = false end
      if b ~= 32 then tokens[#tokens + 1] = { "op", string.sub(text, i, i) } end
    end
  end
  if reading then tokens[#tokens + 1] = { "num", num } end
  return tokens
end

local parse_sum

local function parse_factor(p)
  local token = p.tokens[p.at]
  p.at = p.at + 1
  if token[1] == "num" then return token[2] end
  local value = parse_sum(p)
  p.at = p.at + 1
  return value
end

local function parse_product(p)
  local value = parse_factor(p)
  while p.at <= #p.tokens do
    local token = p.tokens[p.at]
    local op = token[2]
    if token[1] ~= "op" or (op ~= "*" and op ~= "/") then break end
    p.at = p.at + 1
    local right = parse_factor(p)
    local divisor = right % 7 + 1
    if op == "*" then value = value * right % 1000003 else value = value // divisor end
  end
  return value
end

parse_sum = function(p)
  local value = parse_product(p)
  while p.at <= #p.tokens do
    local token = p.tokens[p.at]
    local op = token[2]
    if token[1] ~= "op" or (op ~= "+" and op ~= "-") then break end
    p.at = p.at + 1
    local right = parse_product(p)
    if op == "+" then value = (value + right) % 1000003 else value = (value - right + 1000003) % 1000003 end
  end
  return value
end

function P.parse_exprs(n)
  local p = { tokens = tokenize(expression_text(n)), at = 1 }
  return parse_sum(p) + #p.tokens
end

-- A doubly linked list built, walked and dropped whole, 20 times (`false` for no link keeps
-- the node's three fields).
local function build_list(n)
  local head = { value = 0, prev = false, next = false }
  local tail = head
  for i = 1, n - 1 do
    local node = { value = i, prev = tail, next = false }
    tail.next = node
    tail = node
  end
  return head
end

local function list_sum(head)
  local sum = 0
  local at = head
  while at do
    sum = sum + at.value
    at = at.next
  end
  return sum
end

function P.list_drop(n)
  local total = 0
  for round = 0, 19 do total = total + list_sum(build_list(n)) % 1000 + round end
  return total
end

-- The same list unlinked node by node before it goes.
function P.list_unlink(n)
  local total = 0
  for round = 0, 19 do
    local head = build_list(n)
    total = total + list_sum(head) % 1000 + round
    local at = head
    while at do
      local next = at.next
      at.prev = false
      at.next = false
      at = next
    end
  end
  return total
end

-- A table of integer keys filled, half emptied from its oldest key on, walked, and emptied;
-- then a window of a thousand live keys slid across as many. Five rounds.
function P.map_churn(n)
  local total = 0
  for round = 0, 4 do
    local m = {}
    for k = 0, n - 1 do m[k] = k * 3 + round end
    for k = 0, n - 1, 2 do m[k] = nil end
    for _, v in pairs(m) do total = total + v % 1000 end
    for k = 1, n - 1, 2 do
      total = total + m[k] % 7
      m[k] = nil
    end
    if next(m) == nil then total = total + 1 end
    local live = {}
    for k = 0, n - 1 do
      live[k] = k
      if k >= 1000 then
        total = total + live[k - 1000] % 5
        live[k - 1000] = nil
      end
    end
    for _, v in pairs(live) do total = total + v % 3 end
  end
  return total
end

return P
