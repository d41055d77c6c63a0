-- What the Golly scripts of morvane share: finding the program, writing the
-- selection (or the whole pattern) as an RLE file for it, running it while
-- Golly stays responsive, and reporting the outcome in Golly's status line.
--
-- For tests, MORVANE_GOLLY_RESULT names a file that receives the outcome: a
-- word (orphan, predecessor, parents, core or error) on the first line and the
-- message shown on the second.

local g = golly()
local M = {}

-- The directory this file lies in, with its trailing slash.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"

-- The word as one argument of a shell command line.
local function quote(word)
    return "'" .. word:gsub("'", "'\\''") .. "'"
end

local function succeeds(command)
    return os.execute(command .. " >/dev/null 2>&1") == true
end

local function firstline(command)
    local pipe = io.popen(command .. " 2>/dev/null")
    local line = pipe:read("l")
    pipe:close()
    return line
end

-- morvane on the PATH, else the one installed beside these scripts: the
-- scripts go into PREFIX/share/morvane/golly, the program into PREFIX/bin.
function M.find()
    local onpath = firstline("command -v morvane")
    if onpath and onpath ~= "" then return onpath end
    for _, candidate in ipairs({here .. "morvane", here .. "../../../bin/morvane"}) do
        if succeeds("test -f " .. quote(candidate) .. " && test -x " .. quote(candidate)) then
            return candidate
        end
    end
    return nil
end

-- Ends the script with the message in the status line, after a beep, as
-- Golly reports its own errors; the test file gets it first.
function M.fail(message)
    M.record("error", message)
    g.exit(message)
end

function M.record(outcome, message)
    local path = os.getenv("MORVANE_GOLLY_RESULT")
    if not path or path == "" then return end
    local file = assert(io.open(path, "w"))
    file:write(outcome, "\n", message, "\n")
    file:close()
end

function M.report(outcome, message)
    M.record(outcome, message)
    g.show(message)
end

-- The box the scripts ask about: the selection, or the whole pattern when
-- nothing is selected, as {x, y, width, height}, and its size as "W x H".
function M.box()
    local rect = g.getselrect()
    if #rect == 0 then rect = g.getrect() end
    if #rect == 0 then M.fail("There is no pattern: draw or open one, or select a box.") end
    return rect, string.format("%d x %d", rect[3], rect[4])
end

-- Ends the script on an answer of morvane `command` that it does not know.
function M.unknown(command, answer)
    answer.cleanup()
    M.fail("morvane " .. command .. " answered what this script does not know: " ..
               table.concat(answer.lines, " / "))
end

-- The cells of the box as RLE: every cell of the box counts, the dead ones
-- too, so the header gives the box's size.
local function rletext(rect)
    local cells = g.getcells(rect)
    if #cells % 2 == 1 then
        M.fail("Morvane reads two-state patterns only, and this layer's rule has more states.")
    end
    local live = {}
    for i = 1, #cells, 2 do
        live[#live + 1] = {x = cells[i] - rect[1], y = cells[i + 1] - rect[2]}
    end
    table.sort(live, function(a, b) return a.y < b.y or (a.y == b.y and a.x < b.x) end)
    local runs, row, col = {}, 0, 0
    local function run(count, tag)
        if count > 0 then runs[#runs + 1] = (count > 1 and count or "") .. tag end
    end
    local i = 1
    while i <= #live do
        local cell = live[i]
        run(cell.y - row, "$")
        if cell.y > row then row, col = cell.y, 0 end
        run(cell.x - col, "b")
        local j = i
        while j < #live and live[j + 1].y == cell.y and live[j + 1].x == live[j].x + 1 do j = j + 1 end
        run(j - i + 1, "o")
        col = cell.x + j - i + 1
        i = j + 1
    end
    local lines = {string.format("x = %d, y = %d, rule = %s", rect[3], rect[4], g.getrule())}
    local line = ""
    for _, piece in ipairs(runs) do
        if #line + #piece > 70 then
            lines[#lines + 1] = line
            line = ""
        end
        line = line .. piece
    end
    lines[#lines + 1] = line .. "!"
    return table.concat(lines, "\n") .. "\n"
end

local function exists(path)
    local file = io.open(path)
    if file then file:close() end
    return file ~= nil
end

-- Runs morvane with the arguments (already quoted) in the background, so that
-- Golly keeps drawing and Escape or Stop can end the script; ending the script
-- ends morvane too. Returns its exit status and what it printed.
local function runbackground(dir, program, arguments, doing)
    local out, status, pid = dir .. "/out", dir .. "/status", dir .. "/pid"
    local job = quote(program) .. " " .. arguments .. " </dev/null >" .. quote(out) .. " 2>&1 & " ..
                    "echo $! >" .. quote(pid) .. "; wait $!; echo $? >" .. quote(status .. ".tmp") ..
                    " && mv " .. quote(status .. ".tmp") .. " " .. quote(status)
    os.execute("sh -c " .. quote(job) .. " >/dev/null 2>&1 &")
    local started = os.time()
    local finished, err = pcall(function()
        while not exists(status) do
            g.show(string.format("%s (%d s; Escape stops it)", doing, os.time() - started))
            g.update()
            os.execute("sleep 0.05")
        end
    end)
    if not finished then
        local job_pid = firstline("cat " .. quote(pid))
        if job_pid and job_pid:match("^%d+$") then
            os.execute("kill " .. job_pid .. " 2>/dev/null")
            -- The shell around morvane still writes its status once morvane
            -- has ended: wait for that (a few seconds at most), so that the
            -- removal below does not race it and leave the directory behind.
            for _ = 1, 100 do
                if exists(status) then break end
                os.execute("sleep 0.05")
            end
        end
        os.execute("rm -rf " .. quote(dir))
        error(err, 0)
    end
    local code = tonumber(firstline("cat " .. quote(status)))
    local file = io.open(out)
    local text = file and file:read("a") or ""
    if file then file:close() end
    return code, text
end

-- Asks morvane `command` about the box: writes it into a temporary
-- directory as pattern.rle, runs `morvane command pattern.rle options...`
-- (`options` is given the directory, for files morvane is to write there) and
-- returns the lines morvane printed, the directory and a cleanup that removes
-- it. Any failure ends the script with morvane's own message.
function M.ask(command, rect, doing, options)
    local program = M.find()
    if not program then
        M.fail("morvane was found neither on the PATH nor beside this script in " .. here ..
                   ": install it, or add its directory to the PATH.")
    end
    local text = rletext(rect)
    local dir = firstline("mktemp -d")
    if not dir or dir == "" then M.fail("No temporary directory could be made for morvane.") end
    local pattern = dir .. "/pattern.rle"
    local file = io.open(pattern, "w")
    if not (file and file:write(text) and file:close()) then
        os.execute("rm -rf " .. quote(dir))
        M.fail("The box could not be written for morvane into " .. pattern .. ".")
    end
    local arguments = command .. " " .. quote(pattern)
    for _, word in ipairs(options and options(dir) or {}) do
        arguments = arguments .. " " .. quote(word)
    end
    local code, output = runbackground(dir, program, arguments, doing)
    local result = {dir = dir}
    function result.cleanup() os.execute("rm -rf " .. quote(dir)) end
    if code ~= 0 then
        result.cleanup()
        -- morvane names itself and the temporary file; the box says more here.
        local reason = output:gsub("morvane " .. command .. ": ", "")
        reason = reason:gsub(pattern:gsub("%p", "%%%0") .. ": ", "")
        reason = reason:gsub("%s+$", "")
        if reason == "" then reason = "it ended with status " .. tostring(code) end
        M.fail(string.format("morvane %s could not answer for the %d x %d box: %s", command, rect[3],
                             rect[4], reason))
    end
    result.lines = {}
    for line in output:gmatch("[^\n]+") do result.lines[#result.lines + 1] = line end
    return result
end

return M
