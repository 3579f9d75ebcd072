-- The demo's side of the game-server protocol (apps/demo-server/PROTOCOL.md): message ids,
-- body writers and readers built on ByteBuffer, one receive handler that dispatches by main
-- id, the per-frame pump, counts of messages each way, and the clean end of the demo.

local DemoNet = {
  LOGIN = 1001, LOGIN_ANSWER = 1002, PING = 1003, PONG = 1004,
  LOBBY = 1005, LOBBY_ANSWER = 1006, ERROR = 1000,
  address = "",
  sent = 0,
  received = 0,
  finished = false,
  handlers = {},
}

-- text fields: a 2-byte byte count, then the UTF-8 bytes.
function DemoNet.WriteText(buffer, text)
  buffer:WriteShort(#text)
  buffer:WriteString(text)
end

function DemoNet.ReadText(buffer)
  return buffer:ReadString(buffer:ReadShort())
end

function DemoNet.Send(mainId, buffer)
  WebSocketMgr.SendMessage(mainId, buffer and buffer:ToBytes() or "")
  DemoNet.sent = DemoNet.sent + 1
  RuntimeDebug.Log(string.format("demo: sent message %d", mainId))
end

-- One handler per main id; a later registration replaces the earlier one.
function DemoNet.On(mainId, handler)
  DemoNet.handlers[mainId] = handler
end

local function Dispatch(batch)
  while batch.Count > 0 do
    local message = batch:Dequeue()
    DemoNet.received = DemoNet.received + 1
    RuntimeDebug.Log(string.format("demo: received message %d (%d bytes)", message.MainID, #message.Content))
    local handler = DemoNet.handlers[message.MainID]
    if message.MainID == DemoNet.ERROR then
      local body = ByteBuffer.New(message.Content)
      local request = body:ReadInt()
      DemoNet.Finish(string.format("the server refused message %d: %s", request, DemoNet.ReadText(body)))
    elseif handler then
      handler(ByteBuffer.New(message.Content))
    end
  end
end

-- The host pieces the demo needs from Lua; the first one missing is named in the outcome.
function DemoNet.MissingPiece()
  if WebSocketMgr == nil then return "WebSocketMgr is not bound in this client's Lua" end
  if ByteBuffer == nil then return "ByteBuffer is not bound in this client's Lua" end
  return nil
end

function DemoNet.Connect(onOpen)
  local missing = DemoNet.MissingPiece()
  if missing ~= nil then
    DemoNet.Finish(missing)
    return
  end
  WebSocketMgr.OnReceiveMessage = Dispatch
  WebSocketMgr.OnCloseCallback = function(code, reason)
    RuntimeDebug.Log(string.format("demo: connection closed (%d %s)", code, reason))
  end
  if DemoNet.address == "" then
    DemoNet.Finish("no \"GameServer\" entry in the information block")
    return
  end
  RuntimeDebug.Log("demo: connecting to " .. DemoNet.address)
  WebSocketMgr.ConnectGameServer(DemoNet.address, function()
    RuntimeDebug.Log("demo: connected")
    onOpen()
  end, function(why)
    DemoNet.Finish("cannot connect to " .. DemoNet.address .. ": " .. tostring(why))
  end)
end

-- Called once per frame by whichever procedure is current.
function DemoNet.Pump()
  if WebSocketMgr ~= nil then WebSocketMgr.Update() end
end

function DemoNet.Close()
  if WebSocketMgr ~= nil and WebSocketMgr.IsWebSocketStateOpen then WebSocketMgr.ShutDown(nil) end
end

-- The window a procedure shows. Open makes it from its template through ResourcesMgr, binds
-- and starts its script, then calls onOpen; Show hands the window a text (nothing happens
-- before it is open); Close destroys it, for the procedure's end.
function DemoNet.Window(name)
  local window = { name = name }
  function window:Open(onOpen)
    ResourcesMgr.InstantiateSceneObjectAsync(name, function(object)
      if object == nil then
        DemoNet.Finish("the window " .. name .. " could not be opened")
        return
      end
      local base = object:GetComponent("UILuaWindowBase")
      if base == nil then
        DemoNet.Finish("the window " .. name .. " has no UILuaWindowBase (is the component registered for templates?)")
        return
      end
      base:InitWindowBase()
      base:CallLuaStart()
      self.object, self.base = object, base
      onOpen()
    end)
  end
  function window:Show(text)
    if self.base ~= nil then self.base:RefreshWindowData(text) end
  end
  function window:Close()
    if self.object ~= nil then ResourcesMgr.Destroy(self.object) end
    self.object, self.base = nil, nil
  end
  return window
end

-- The end of the demo, successful or not: one summary line, the link closed, then a quit
-- a few frames later so the close frame and the last log lines go out first.
function DemoNet.Finish(outcome)
  if DemoNet.finished then return end
  DemoNet.finished = true
  RuntimeDebug.Log(string.format("demo: finished: %s; messages sent %d, received %d",
    outcome, DemoNet.sent, DemoNet.received))
  DemoNet.Close()
  TimeTask.DelayFrameInvoke(3, function()
    RuntimeDebug.Log("demo: quitting")
    Application.Quit()
  end)
end

return DemoNet
