-- Run by ardour7-lua (run_state_in_ardour.sh) on the session load_in_ardour.lua made, once
-- session_states.py has put a test state into each plug-in's chunk: loads the session (Ardour
-- gives each plug-in its state as it makes it), checks that every track plays its plug-in, rolls
-- the transport for a second and saves the session, which asks each plug-in for its state again.
--
--     ardour7-lua state_in_ardour.lua <session folder> <plug-in name>...
--
-- Every check that fails raises an error; the last line printed on success is "saved".

io.stdout:setvbuf ("line")

local sessionFolder = arg[1]
local names = {}
for i = 2, #arg do names[#names + 1] = arg[i] end
assert (sessionFolder and #names > 0, "usage: state_in_ardour.lua <session folder> <plug-in name>...")

local checks = dofile ((debug.getinfo (1, "S").source:match ("^@(.*[/\\])") or "./") .. "ardour_checks.lua")
local check, waitFor = checks.check, checks.waitFor

check (AudioEngine:set_backend ("None (Dummy)", "", ""), "the dummy backend cannot be set")
local session = load_session (sessionFolder, "instruments")
check (session, "the session in " .. sessionFolder .. " does not load")

local tracks = {}
for route in session:get_tracks ():iter () do
	local track = route:to_track ()
	tracks[track:name ()] = track
end

for _, name in ipairs (names) do
	local track = tracks[name]
	check (track, "no track " .. name)
	check (not track:nth_plugin (0):isnil () and track:nth_plugin (0):name () == name, name .. " is not its track's plug-in")
	check (track:nth_plugin (0):active (), name .. " is not active")
end

local rate = session:nominal_sample_rate ()
local start = session:transport_sample ()
session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
check (waitFor (function () return session:transport_rolling () and session:transport_sample () >= start + rate end, 60),
       "the transport did not roll for a second")
session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
check (waitFor (function () return not session:transport_rolling () end, 60), "the transport did not stop")

session:save_state ("", false, false, false, false, false)

-- The session's objects go before the session does (see render_in_ardour.lua).
tracks = nil
collectgarbage ()
close_session ()
print ("saved")
