-- The sample game's entry module: a shared log of what happened (with the frame it happened
-- in), then the game's one procedure.
Game = { events = {} }

function Game.log(what)
  Game.events[#Game.events + 1] = what .. "@" .. Time.frameCount
end

StartUp = {}

function StartUp.Main()
  ProcedureMgr.CreateProcedureLua("Main", "ProcedureMain")
  ProcedureMgr.JumpTo("Main")
end

function StartUp.ShutDown()
  Game.log("shutdown")
end

return StartUp
