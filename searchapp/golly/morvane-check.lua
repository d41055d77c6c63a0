-- Golly script: asks morvane whether the selection (or the whole pattern when
-- nothing is selected) has a predecessor. For one that has, a new layer holds
-- a predecessor lined up with the box, so that one step shows the box.
local g = golly()
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local morvane = dofile(here .. "morvane.lua")

local rect, size = morvane.box()
local answer = morvane.ask("orphan", rect, "morvane is checking the " .. size .. " box",
                           function(dir) return {"--witness", dir .. "/witness.rle"} end)

if answer.lines[1] == "orphan" then
    answer.cleanup()
    morvane.report("orphan", "Orphan: no pattern has this " .. size .. " box as its next generation.")
elseif answer.lines[1] == "has a predecessor" then
    -- The witness is the box with its one-cell ring: its top-left cell lies
    -- one up and one left of the box's.
    local cells = g.load(answer.dir .. "/witness.rle")
    answer.cleanup()
    g.addlayer()
    g.setname("predecessor of the " .. size .. " box")
    g.putcells(cells, rect[1] - 1, rect[2] - 1)
    g.select(rect)
    morvane.report("predecessor", "Has a predecessor: the new layer holds one; one step turns the " ..
                       "selection into the " .. size .. " box.")
else
    morvane.unknown("orphan", answer)
end
