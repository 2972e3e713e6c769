-- Run by ardour7-lua (run_in_ardour.sh) on the session load_in_ardour.lua made, once
-- demo_notes.py has put a region of notes on each plug-in's track: loads the session, checks
-- that every track plays its plug-in and holds its notes, mutes every track but the rendered
-- plug-in's and saves the session so, for ardour7-export to render.
--
--     ardour7-lua render_in_ardour.lua <session folder> <rendered plug-in> <plug-in name>...
--
-- The export is left to ardour7-export (run_in_ardour.sh says how it meets Ardour 7.3's race in
-- the export's teardown, which an export from a Lua session meets as well). Every check that
-- fails raises an error; the last line printed on success is "saved".

io.stdout:setvbuf ("line")

local sessionFolder, rendered = arg[1], arg[2]
local names = {}
for i = 3, #arg do names[#names + 1] = arg[i] end
assert (sessionFolder and rendered and #names > 0,
        "usage: render_in_ardour.lua <session folder> <rendered plug-in> <plug-in name>...")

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
	check (track:playlist ():n_regions () == 1, name .. "'s track holds " .. track:playlist ():n_regions () .. " regions")

	local notes = 0
	for region in track:playlist ():region_list ():iter () do
		for _ in ARDOUR.LuaAPI.note_list (region:to_midiregion ():model ()):iter () do notes = notes + 1 end
	end
	check (notes > 0, name .. "'s region holds no notes")
	print (name .. ": a region of " .. notes .. " notes")
end

check (tracks[rendered], "no track " .. rendered)

local function muteOthers ()
	local done = true
	for name, track in pairs (tracks) do
		local wanted = name == rendered and 0 or 1
		if track:mute_control ():get_value () ~= wanted then
			track:mute_control ():set_value (wanted, PBD.GroupControlDisposition.NoGroup)
			done = false
		end
	end
	return done
end

-- A control change reaches the track in a process cycle: the save waits for it.
check (waitFor (muteOthers, 60), "the other tracks could not be muted")

session:save_state ("", false, false, false, false, false)

-- The session's objects go before the session does: a track still referenced here would be
-- destroyed after it, when the interpreter ends.
tracks = nil
collectgarbage ()
close_session ()
print ("saved")
