--[[
  tarnvik_blue: "Tarnvik blue" as a step of darktable's exports. Each exported file goes through
  the tarnvik command in place, so it keeps its name, and its metadata, which the command keeps.

  Use: put this file in darktable's lua folder (~/.config/darktable/lua/, or the package's
  /usr/share/darktable/lua/) and add the line  require "tarnvik_blue"  to ~/.config/darktable/luarc.
  The step can be turned off in preferences > lua options. It runs `tarnvik` from PATH, or the
  command the environment variable TARNVIK_COMMAND names.
]]
local dt = require "darktable"

dt.configuration.check_version(..., {9, 0, 0})

local name = "tarnvik_blue"

-- A switch in preferences > lua options. darktable-cli has no preferences window (registering
-- one there stops the run), and it loads the script only when asked to: there the step is on.
if dt.configuration.has_gui then
  dt.preferences.register(name, "enabled", "bool", "Tarnvik blue: recolour every exported image",
    "give every pixel of each exported file the hue 210 degrees, through the tarnvik command", true)
end

local function enabled()
  return not dt.configuration.has_gui or dt.preferences.read(name, "enabled", "bool")
end

-- One argument for the shell, whatever it holds: names come from the user's export pattern.
local function shell_word(text)
  return "'" .. text:gsub("'", "'\\''") .. "'"
end

-- The saver options that keep the export's own quality (the command's JPEG default is lower).
local function saver_options(format)
  if format ~= nil and format.extension == "jpg" and format.quality ~= nil then
    return "[Q=" .. math.floor(format.quality) .. "]"
  end
  return ""
end

local function say(text)
  dt.print_error(text)
  if dt.configuration.has_gui then
    dt.print(text)
  else
    io.stderr:write(text, "\n")
  end
end

-- The command writes through a temporary file beside the target, so a file it fails on stays as
-- darktable exported it.
local function recolour(event, image, filename, format, storage)
  if not enabled() then
    return
  end
  local command = os.getenv("TARNVIK_COMMAND")
  if command == nil or command == "" then
    command = "tarnvik"
  end
  local line = shell_word(command) .. " -q -- " .. shell_word(filename) .. " " ..
               shell_word(filename .. saver_options(format)) .. " 2>&1"
  local pipe = io.popen(line)
  local output = pipe:read("a")
  local done, _, status = pipe:close()
  if not done then
    output = output:gsub("%s+$", "")
    if output == "" then
      output = "exit status " .. tostring(status)
    end
    say("Tarnvik blue: " .. filename .. " is left as exported: " .. output)
  end
end

dt.register_event(name, "intermediate-export-image", recolour)

local script_data = {}
script_data.destroy = function()
  dt.destroy_event(name, "intermediate-export-image")
end
return script_data
