-- Lobby procedure: opens the lobby window with the content's greeting text, pings the server
-- once and asks for the players in the lobby, and flies a coin to the lobby's badge; with both
-- answers in and the coin landed, the demo is done. The lobby's news page, from the demo server's
-- HTTP side in a web view over the window, counts as one more answer, and so does the lobby's UI
-- report (DemoLobby: its list of players, red dot and dragged card).

local DemoNet = require("DemoNet")
local DemoSound = require("DemoSound")
local DemoCoin = require("DemoCoin")
local DemoLobby = require("DemoLobby")
local DemoChat = require("DemoChat")
local DemoJoystick = require("DemoJoystick")
local DemoSkeleton = require("DemoSkeleton")

local window = DemoNet.Window("LobbyWindow")
local pending = 0

local function Answered()
  pending = pending - 1
  if pending ~= 0 then return end
  -- The chat line, its link and the switch to English come last: reopening the window must not
  -- cut the coin's flight short.
  DemoChat.Run(window, function()
    DemoSound.Report(function() DemoNet.Finish("login answered and lobby listed") end)
  end)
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
  if window.object ~= nil then DemoLobby.ShowPlayers(window.object, names) end
  Answered()
end

-- The news page in the built-in web-view host over the window: its finished event (or an error)
-- is the answer; the page's title and its message link are logged.
local function OpenNews(object, done)
  local url = DemoNet.address:gsub("^ws://", "http://"):gsub("/+$", "") .. "/news"
  local rect = object:GetComponent("RectTransform")
  Utility.CallWebView(rect, url)
  local host = rect.transform.childCount > 0 and rect.transform:GetChild(rect.transform.childCount - 1) or nil
  local view = host and host.sceneObject:GetComponent("WebView")
  if view == nil then
    RuntimeDebug.Log("demo: web page none: the built-in web-view host did not arrive")
    done()
    return
  end
  view.OnMessageReceived:AddListener(function(message)
    RuntimeDebug.Log("demo: web message " .. message.RawMessage)
  end)
  view.OnPageFinished:AddListener(function(status, address)
    RuntimeDebug.Log(string.format("demo: web page %d \"%s\" from %s", status, view.title,
      (address:gsub("^http://[^/]*", ""))))
    done()
  end)
  view.OnPageErrorReceived:AddListener(function(code, message)
    RuntimeDebug.Log(string.format("demo: web page error %d %s", code, message))
    done()
  end)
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
    pending = pending + 1
    OpenNews(window.object, Answered)
    pending = pending + 1
    DemoLobby.Start(window.object, Answered)
    pending = pending + 1
    DemoSkeleton.Start(window.object, Answered)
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
