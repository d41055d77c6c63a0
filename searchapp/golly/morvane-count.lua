-- Golly script: asks morvane for the exact number of parents of the
-- selection (or of the whole pattern when nothing is selected): the patterns
-- of the box and its one-cell ring whose next generation gives the box.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local morvane = dofile(here .. "morvane.lua")

local rect, size = morvane.box()
local answer = morvane.ask("count", rect, "morvane is counting the parents of the " .. size .. " box")
local parents = (answer.lines[#answer.lines] or ""):match("^parents: (%d+)$")
if not parents then morvane.unknown("count", answer) end
answer.cleanup()

if parents == "0" then
    morvane.report("parents", "Parents of the " .. size .. " box: 0, so it is an orphan.")
else
    morvane.report("parents", "Parents of the " .. size .. " box: " .. parents .. ".")
end
