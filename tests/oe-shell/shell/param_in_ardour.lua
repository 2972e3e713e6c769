-- Run by ardour7-lua (run_in_ardour.sh) on the session load_in_ardour.lua made: sets a host
-- parameter of one plug-in as a person turning its control in Ardour would, and saves the session;
-- or, on the session saved so, prints the parameter's value as the reloaded plug-in has it.
--
--     ardour7-lua param_in_ardour.lua <session folder> set <plug-in name> <parameter> <value>
--     ardour7-lua param_in_ardour.lua <session folder> get <plug-in name> <parameter>
--
-- The parameter is found by its name as the plug-in shows it to the host; values are normalised
-- (0 to 1). Every check that fails raises an error; the last line printed on success is "saved"
-- (set) or "<parameter> <value>" (get).

io.stdout:setvbuf ("line")

local sessionFolder, mode, name, parameter, value = arg[1], arg[2], arg[3], arg[4], tonumber (arg[5])
assert (sessionFolder and name and parameter and (mode == "get" or (mode == "set" and value)),
        "usage: param_in_ardour.lua <session folder> set|get <plug-in name> <parameter> [value]")

local checks = dofile ((debug.getinfo (1, "S").source:match ("^@(.*[/\\])") or "./") .. "ardour_checks.lua")
local check, waitFor = checks.check, checks.waitFor

check (AudioEngine:set_backend ("None (Dummy)", "", ""), "the dummy backend cannot be set")
local session = load_session (sessionFolder, "instruments")
check (session, "the session in " .. sessionFolder .. " does not load")

local route = session:route_by_name (name)
check (not route:isnil (), "no track " .. name)
local processor = route:to_track ():nth_plugin (0)
check (not processor:isnil () and processor:name () == name, name .. " is not its track's plug-in")
local plugin = processor:to_insert ():plugin (0)

local index = nil
for i = 0, plugin:parameter_count () - 1 do
	if plugin:parameter_label (i) == parameter then index = i break end
end
check (index, name .. " shows no parameter \"" .. parameter .. "\" to the host")

local function current ()
	local ok = false
	return (ARDOUR.LuaAPI.get_processor_param (processor, index, ok))
end

if mode == "get" then
	print (string.format ("%s %.4f", parameter, current ()))
else
	check (ARDOUR.LuaAPI.set_processor_param (processor, index, value), "Ardour refused the value of " .. parameter)

	-- The plug-in takes the value in a process cycle: roll until it holds it, then save, which
	-- asks the plug-in for its state.
	session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	check (waitFor (function () return math.abs (current () - value) < 1e-4 and session:transport_rolling () end, 60),
	       name .. " did not take " .. parameter .. " = " .. value)
	session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	check (waitFor (function () return not session:transport_rolling () end, 60), "the transport did not stop")
	session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	check (waitFor (function () return session:transport_sample () == 0 end, 60), "the transport did not return to the start")
	session:save_state ("", false, false, false, false, false)
end

-- The session's objects go before the session does (see render_in_ardour.lua).
processor, plugin, route = nil, nil, nil
collectgarbage ()
close_session ()

if mode == "set" then print ("saved") end
