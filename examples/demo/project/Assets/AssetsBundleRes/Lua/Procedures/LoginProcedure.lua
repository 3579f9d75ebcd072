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
  local field = window.object:Find("NameField"):GetComponent("InputFieldEx")
  if field.text ~= "" then UserName = field.text end
  DemoNet.WriteText(body, UserName)
  DemoNet.Send(DemoNet.LOGIN, body)
  window:Show("Logging in as " .. UserName .. "...")
end

-- The player's press of the login button, made by the script in a headless run: a click at the
-- button's place on the screen goes through the event system to its listeners (the click sound,
-- then the log-in).
local function PressLogin()
  local button = window.object:Find("LoginButton")
  local pressed = false
  button:GetComponent("Button").onClick:AddListener(function()
    pressed = true
    LogIn()
  end)
  local events = EventSystem.current
  -- The name is typed into the login window's name field first: a tap focuses it, the text
  -- arrives as typed input, and the tap on the button ends the editing.
  local field = window.object:Find("NameField"):GetComponent("InputFieldEx")
  field.onEndEdit:AddListener(function(name)
    RuntimeDebug.Log(string.format("demo: login name field (InputFieldEx) typed \"%s\", placeholder shown %s",
      name, tostring(field.placeholder.enabled)))
  end)
  if events ~= nil then
    events:Click(window.object:Find("NameField"):GetComponent("RectTransform"))
    events:TextInput(UserName)
  end
  if events ~= nil then events:Click(button:GetComponent("RectTransform")) end
  -- The event system hands the click on with the frame's input.
  TimeTask.DelayInvoke(2, function()
    if not pressed then DemoNet.Finish("the click on the login button did not reach it") end
  end, true)
end

function OnInit()
  window:Open(function()
    DemoNet.On(DemoNet.LOGIN_ANSWER, OnLoginAnswer)
    DemoNet.Connect(PressLogin)
  end)
end

function OnUpdate()
  DemoNet.Pump()
end

function OnDestory()
  window:Close()
end
