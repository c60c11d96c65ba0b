-- OutputFilter: takes the comment out of every line, for an old control that stops on "(".
-- In dnc.ini, in the machine format's section:  OutputFilter=/path/to/strip_comments.lua
SetIOLine(RTrim(StripComment_S(GetIOLine())))
