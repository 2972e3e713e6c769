-- Run by ardour7-lua (run_in_ardour.sh): a new session on the "None (Dummy)" backend, one MIDI
-- track per instrument plug-in named on the command line, the plug-in as the track's first
-- processor, the transport rolling for a moment and stopped again.
--
--     ardour7-lua load_in_ardour.lua <session folder> <plug-in name>...
--
-- Every check that fails raises an error, which ends the interpreter with exit code 1; the last
-- line printed on success is "all plug-ins ran".

io.stdout:setvbuf ("line")

local sessionFolder = arg[1]
local names = {}
for i = 2, #arg do names[#names + 1] = arg[i] end
assert (sessionFolder and #names > 0, "usage: load_in_ardour.lua <session folder> <plug-in name>...")

local checks = dofile ((debug.getinfo (1, "S").source:match ("^@(.*[/\\])") or "./") .. "ardour_checks.lua")
local check, waitFor = checks.check, checks.waitFor

check (AudioEngine:set_backend ("None (Dummy)", "", ""), "the dummy backend cannot be set")
check (AudioEngine:current_backend_name () == "None (Dummy)" or AudioEngine:current_backend_name () == "Dummy",
       "the backend is " .. tostring (AudioEngine:current_backend_name ()))

local rate = 48000
local session = create_session (sessionFolder, "instruments", rate)
check (session, "no session could be made in " .. sessionFolder)

-- The instrument plug-ins are known to Ardour from its scan cache, which the caller fills.
local known = {}
for info in ARDOUR.LuaAPI.list_plugins ():iter () do
	if info.type == ARDOUR.PluginType.VST3 then known[info.name] = info end
end

local inserts = {}
for _, name in ipairs (names) do
	check (known[name], "Ardour does not know the VST3 plug-in \"" .. name .. "\"")

	local tracks = session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	                                       true, ARDOUR.PluginInfo (), nil, nil, 1, name,
	                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
	                                       true, false)
	check (tracks:size () == 1, "no MIDI track for " .. name)

	for track in tracks:iter () do
		local plugin = ARDOUR.LuaAPI.new_plugin (session, name, ARDOUR.PluginType.VST3, "")
		check (not plugin:isnil (), "Ardour could not instantiate " .. name)
		check (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the track refused " .. name)
		inserts[name] = { track = track, plugin = plugin }
	end
end

local function checkRunning (when)
	for name, entry in pairs (inserts) do
		local first = entry.track:nth_plugin (0)
		check (not first:isnil (), name .. " left its track " .. when)
		check (first:name () == name, "the track's first plug-in is " .. first:name () .. ", not " .. name .. " " .. when)
		check (first:active (), name .. " is not active " .. when)
		check (first:to_insert ():plugin (0):get_info ().creator == "Quillhaven", name .. " has another maker " .. when)
	end
end

checkRunning ("after loading")

-- A second of audio at the session's rate: every plug-in has processed many blocks by then.
local start = session:transport_sample ()
session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
check (waitFor (function () return session:transport_rolling () and session:transport_sample () >= start + rate end, 60),
       "the transport did not roll for a second")

checkRunning ("while rolling")

session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
check (waitFor (function () return not session:transport_rolling () end, 60), "the transport did not stop")

checkRunning ("after stopping")

session:save_state ("", false, false, false, false, false)
-- The session's objects go before the session does (see render_in_ardour.lua).
inserts = nil
collectgarbage ()
close_session ()
print ("all plug-ins ran")
