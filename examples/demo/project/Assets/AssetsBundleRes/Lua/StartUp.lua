-- The demo game's entry module. The host requires it and calls StartUp.Main() once the game
-- root has started; from here the game is Lua: two procedures (login, then lobby), a window
-- per procedure opened from a template, and one WebSocket link to the demo server.
--
-- Everything the host should hear about goes through RuntimeDebug.Log as one "demo: ..." line,
-- so a headless run can be followed (and summed up) from the engine's log alone.

local DemoNet = require("DemoNet")
local DemoSound = require("DemoSound")

StartUp = {}

-- The information block's "GameServer" entry is the demo server's WebSocket address.
local function GameServerAddress()
  local info = SDKInfo.Instance
  if info == nil then return "" end
  return info:GetInfo("GameServer")
end

function StartUp.Main()
  RuntimeDebug.IsEnable = true
  RuntimeDebug.Log(string.format("demo: started on %s (platform id %d, editor %s), content %s, application %s",
    Application.platform, AppDefine.PlatformID(), tostring(Application.isEditor), FileUtility.GetCurVersion(),
    SDKInfo.Instance and SDKInfo.Instance:GetInfo("Version") or "?"))
  local config = AppDefine.GameConfig
  if config ~= nil then
    RuntimeDebug.Log(string.format("demo: game configuration %s, %s build, language %d, version code %d",
      config.GameVersion, config:GetGameTokenString(), config.Language, config.versionCode))
  end
  DemoNet.address = GameServerAddress()
  DemoSound.Start()
  -- Analytics: the demo server collects them on the HTTP side of its game port.
  local analytics = AnalyticsMgr.Instance
  analytics:Init("skiff-demo", (DemoNet.address:gsub("^ws://", "http://")))
  local super = analytics:CreateData()
  super.content = FileUtility.GetCurVersion()
  analytics:SetSuperProperties(super)
  ProcedureMgr.CreateProcedureLua("Login", "LoginProcedure")
  ProcedureMgr.CreateProcedureLua("Lobby", "LobbyProcedure")
  ProcedureMgr.JumpTo("Login", false, nil)
  -- A demo that never hears from its server must still end, with a reason.
  TimeTask.DelayInvoke(20, function()
    if not DemoNet.finished then DemoNet.Finish("no answer from the game server in time") end
  end, true)
end

function StartUp.ShutDown()
  DemoNet.Close()
end

return StartUp
