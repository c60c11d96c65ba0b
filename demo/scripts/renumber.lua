-- OutputFilter: numbers the blocks that carry an N word N10, N20, N30 ... as they go out.
-- Global1 keeps the count from line to line; every send starts it at 0.
-- In dnc.ini, in the machine format's section:  OutputFilter=/path/to/renumber.lua
local line = GetIOLine()
if HasAddress_S("N", line) then
  Global1 = Global1 + 10
  SetIOLine(ChangeV_S("N", 0, Global1, 901, line))   -- 901: mode 1, whole numbers (N10)
end
