-- Entry module of the window game: every step prints one "game:" line with the frame it
-- happened in, for whoever reads the log. It creates and enters the Lua procedure Main; once the
-- window is open, a per-frame hook clicks the banner and then the OK button through the event
-- system at fixed frames counted from the opening, and the game quits once the window reports
-- it is closed. The window's and the banner's scripts are the in-process sample game's: they
-- report through Game.log.
Game = { clickBannerAfter = 5, clickOkAfter = 10 }

function Game.log(what)
  print("game: " .. what .. " @" .. Time.frameCount)
  if what == "window:closed" then Game.closed() end
end

local function Click(path)
  local node = Game.window.sceneObject:Find(path)
  EventSystem.current:Click(node:GetComponent("RectTransform"))
  Game.log("clicked " .. path)
end

-- Runs every frame from the start; acts only while the window is open.
local function EveryFrame()
  if Game.openedAt == nil or Game.quitting then return end
  local since = Time.frameCount - Game.openedAt
  if since == Game.clickBannerAfter then Click("Root/Banner") end
  if since == Game.clickOkAfter then Click("Root/OkButton") end
end

function Game.opened(window)
  Game.window = window
  Game.openedAt = Time.frameCount
  Game.log("window open")
end

function Game.closed()
  Game.quitting = true
  TimeTask.DelayFrameInvoke(2, function()
    Game.log("quitting")
    PlatformBridge.Instance:CallPlatformFunc("Quit", {})
  end)
end

StartUp = {}

function StartUp.Main()
  Game.log("StartUp.Main")
  GameRoot.AddUpdateDelegate(EveryFrame)
  ProcedureMgr.CreateProcedureLua("Main", "ProcedureMain")
  ProcedureMgr.JumpTo("Main")
end

function StartUp.ShutDown()
  Game.log("shutdown")
end

return StartUp
