-- OutputFilter: every F word goes out at 80 % of its value, for a first run of a new program.
-- In dnc.ini, in the machine format's section:  OutputFilter=/path/to/feed80.lua
local line = GetIOLine()
local f = GetValue_S("F", line)          -- -9999.9999 when the line has no F
if f ~= -9999.9999 then
  SetIOLine(ChangeV_S("F", f, f * 0.8, 1, line))   -- mode 1: always, written as 200.
end
