-- Lobby procedure: opens the lobby window with the content's greeting text, pings the server
-- once and asks for the players in the lobby, and flies a coin to the lobby's badge; with both
-- answers in and the coin landed, the demo is done.

local DemoNet = require("DemoNet")
local DemoSound = require("DemoSound")
local DemoCoin = require("DemoCoin")
local DemoJoystick = require("DemoJoystick")

local window = DemoNet.Window("LobbyWindow")
local pending = 0

local function Answered()
  pending = pending - 1
  if pending == 0 then DemoSound.Report(function() DemoNet.Finish("login answered and lobby listed") end) end
end

local function OnPong(body)
  local session = body:ReadInt()
  RuntimeDebug.Log("demo: pong " .. session)
  local event = AnalyticsMgr.Instance:CreateData()
  event.session = session
  AnalyticsMgr.Instance:DoTrack("ping", event)
  Answered()
end

local function OnLobby(body)
  local count = body:ReadInt()
  local names = {}
  for i = 1, count do names[i] = DemoNet.ReadText(body) end
  local line = string.format("%d in the lobby: %s", count, table.concat(names, ", "))
  RuntimeDebug.Log("demo: " .. line)
  local event = AnalyticsMgr.Instance:CreateData()
  local players = AnalyticsMgr.Instance:CreateDataArray()
  for i = 1, count do players[i] = names[i] end
  event.players = players
  AnalyticsMgr.Instance:DoTrack("lobby", event)
  window:Show(DemoNet.welcome .. "\n" .. line)
  Answered()
end

function OnInit()
  DemoSound.LobbyMusic()
  window:Open(function()
    DemoNet.On(DemoNet.PONG, OnPong)
    DemoNet.On(DemoNet.LOBBY_ANSWER, OnLobby)
    pending = 3
    DemoCoin.Fly(window.object, Answered)
    pending = pending + 1
    DemoJoystick.Start(Answered)
    local ping = ByteBuffer.New()
    ping:WriteInt(DemoNet.session or 0)
    DemoNet.Send(DemoNet.PING, ping)
    DemoNet.Send(DemoNet.LOBBY, nil)
  end)
end

function OnUpdate()
  DemoNet.Pump()
  DemoCoin.Update()
  DemoJoystick.Update()
end

function OnDestory()
  window:Close()
end
