-- The checks the ardour7-lua scripts beside this file share; each loads it with
--
--     local checks = dofile ((debug.getinfo (1, "S").source:match ("^@(.*[/\\])") or "./") .. "ardour_checks.lua")

local checks = {}

-- Raises an error naming the caller's line when the condition fails; the error ends the
-- interpreter with exit code 1.
function checks.check (condition, message)
	if not condition then error (message, 2) end
end

-- Waits in short steps until the test holds, up to a generous limit; false when it never did.
function checks.waitFor (test, limitSeconds)
	for _ = 1, limitSeconds * 20 do
		if test () then return true end
		ARDOUR.LuaAPI.usleep (50000)
	end
	return test ()
end

return checks
