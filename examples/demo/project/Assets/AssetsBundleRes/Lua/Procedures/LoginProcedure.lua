-- Login procedure: opens the login window, connects to the game server and logs in under the
-- demo's user name; the answer goes into the window, then the game moves to the lobby.

local DemoNet = require("DemoNet")
local UserName = "skiff-demo"

local window = DemoNet.Window("LoginWindow")

local function OnLoginAnswer(body)
  local status = body:ReadInt()
  local message = DemoNet.ReadText(body)
  local session = body:ReadInt()
  RuntimeDebug.Log(string.format("demo: login answer status %d session %d: %s", status, session, message))
  window:Show(message)
  if status ~= 0 then
    DemoNet.Finish("login refused: " .. message)
    return
  end
  DemoNet.session = session
  AnalyticsMgr.Instance:Login(UserName)
  local event = AnalyticsMgr.Instance:CreateData()
  event.session = session
  AnalyticsMgr.Instance:DoTrack("login", event)
  DemoNet.welcome = message
  -- Let the answer stay on screen for a moment before the lobby replaces it.
  TimeTask.DelayInvoke(0.2, function() ProcedureMgr.JumpTo("Lobby", false, nil) end, true)
end

local function LogIn()
  local body = ByteBuffer.New()
  DemoNet.WriteText(body, UserName)
  DemoNet.Send(DemoNet.LOGIN, body)
  window:Show("Logging in as " .. UserName .. "...")
end

function OnInit()
  window:Open(function()
    DemoNet.On(DemoNet.LOGIN_ANSWER, OnLoginAnswer)
    DemoNet.Connect(LogIn)
  end)
end

function OnUpdate()
  DemoNet.Pump()
end

function OnDestory()
  window:Close()
end
