-- Run by ardour7-lua (run_in_ardour.sh) on the session load_in_ardour.lua made, once
-- demo_notes.py has put a region of notes on each plug-in's track: loads the session, checks
-- that every track plays its plug-in and holds its notes, rolls the transport for a moment (the
-- plug-ins keep their samples' beginnings resident once they have loaded them), then exports the
-- master bus once per plug-in with the other tracks muted.
--
--     ardour7-lua render_in_ardour.lua <session folder> <render folder> <seconds> <plug-in name>...
--
-- Each render is the one WAVE file in "<render folder>/<plug-in name>/" (the folder must exist),
-- the session's first <seconds>. Every check
-- that fails raises an error; the last line printed on success is "all plug-ins rendered".

io.stdout:setvbuf ("line")

local sessionFolder, renderFolder, seconds = arg[1], arg[2], tonumber (arg[3])
local names = {}
for i = 4, #arg do names[#names + 1] = arg[i] end
assert (sessionFolder and renderFolder and seconds and #names > 0,
        "usage: render_in_ardour.lua <session folder> <render folder> <seconds> <plug-in name>...")

local function check (condition, message)
	if not condition then error (message, 2) end
end

local function waitFor (test, limitSeconds)
	for _ = 1, limitSeconds * 20 do
		if test () then return true end
		ARDOUR.LuaAPI.usleep (50000)
	end
	return test ()
end

check (AudioEngine:set_backend ("None (Dummy)", "", ""), "the dummy backend cannot be set")
local session = load_session (sessionFolder, "instruments")
check (session, "the session in " .. sessionFolder .. " does not load")
local rate = session:nominal_sample_rate ()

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
	check (track:playlist ():n_regions () == 1, name .. "'s track holds " .. track:playlist ():n_regions () .. " regions")

	local notes = 0
	for region in track:playlist ():region_list ():iter () do
		for _ in ARDOUR.LuaAPI.note_list (region:to_midiregion ():model ()):iter () do notes = notes + 1 end
	end
	check (notes > 0, name .. "'s region holds no notes")
	print (name .. ": a region of " .. notes .. " notes")
end

-- Before the export runs faster than real time, the plug-ins have had a moment of real time to
-- load what their notes start from.
local start = session:transport_sample ()
session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
check (waitFor (function () return session:transport_rolling () and session:transport_sample () >= start + rate end, 60),
       "the transport did not roll for a second")
session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
check (waitFor (function () return not session:transport_rolling () end, 60), "the transport did not stop")
session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
check (waitFor (function () return session:transport_sample () == 0 end, 60), "the transport did not return to the start")

for _, name in ipairs (names) do
	for other, track in pairs (tracks) do
		track:mute_control ():set_value (other == name and 0 or 1, PBD.GroupControlDisposition.NoGroup)
	end

	local export = session:simple_export ()
	-- Ardour's own "WAV @ session-rate" preset: 16 bits, the session's rate.
	check (export:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348"), "Ardour has no WAV export preset")
	export:set_folder (renderFolder .. "/" .. name)
	export:set_name (name)
	export:set_range (0, math.floor (seconds * rate))
	check (export:run_export (), "the export of " .. name .. " failed")
	print ("rendered " .. name)
end

-- The session's objects go before the session does: a track still referenced here would be
-- destroyed after it, when the interpreter ends.
tracks = nil
collectgarbage ()
close_session ()
print ("all plug-ins rendered")
