-- programs.lua as LuaJIT 2.1 reads it: its numbers are doubles and it has no `//`, so floor
-- division is spelled out and the LCG is worked in parts that stay exact below 2^53.
local function lcg(x)
  -- 1103515245 = 16838 * 2^16 + 20077
  return ((x * 16838 % 32768) * 65536 + x * 20077 + 12345) % 2147483648
end
local f = assert(io.open(arg[1]))
local text = f:read("*a")
f:close()
text = text:gsub("%(x %* 1103515245 %+ 12345%) %% 2147483648", "lcg(x)")
text = text:gsub("([%w_]+) // ([%w_]+)", "math.floor(%1 / %2)")
local chunk = assert(loadstring(text, "=programs.lua"))
setfenv(chunk, setmetatable({ lcg = lcg }, { __index = _G }))
local P = chunk()
local r = P[arg[2]](tonumber(arg[3]))
print(string.format("%d", r))
