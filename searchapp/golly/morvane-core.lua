-- Golly script: asks morvane for a core of the selection (or of the whole
-- pattern when nothing is selected) when it is an orphan: a smallest set of
-- its cells that alone leave no parent. A new layer in the LifeHistory rule
-- shows it over the box: state A (1) a required ON cell, state B (2) a
-- required OFF cell.
local g = golly()
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local morvane = dofile(here .. "morvane.lua")

local rect, size = morvane.box()
local answer = morvane.ask("orphan", rect, "morvane is looking for a core of the " .. size .. " box",
                           function(dir) return {"--core", dir .. "/core.rle"} end)

if answer.lines[1] == "has a predecessor" then
    answer.cleanup()
    morvane.report("predecessor", "Has a predecessor, so the " .. size ..
                       " box has no core: morvane-check.lua shows one predecessor.")
elseif answer.lines[1] == "orphan" and answer.lines[2] and answer.lines[2]:match("^core: ") then
    local cells = g.load(answer.dir .. "/core.rle")
    answer.cleanup()
    g.addlayer()
    g.setrule("LifeHistory")
    g.setname("core of the " .. size .. " orphan")
    g.putcells(cells, rect[1], rect[2])
    g.select(rect)
    morvane.report("core", "Core of the " .. size .. " orphan: " .. answer.lines[2]:sub(7) ..
                       "; the new layer shows it, A required ON, B required OFF.")
else
    morvane.unknown("orphan", answer)
end
