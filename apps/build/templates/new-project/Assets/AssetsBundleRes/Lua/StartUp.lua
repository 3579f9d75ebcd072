-- The entry module of @GAME_NAME@: the client calls StartUp.Main once the content is ready.
-- It creates the Lua procedure Main (ProcedureMain.lua) and enters it.
StartUp = {}

function StartUp.Main()
  print("game: StartUp.Main")
  ProcedureMgr.CreateProcedureLua("Main", "ProcedureMain")
  ProcedureMgr.JumpTo("Main")
end

function StartUp.ShutDown()
  print("game: shutdown")
end

return StartUp
