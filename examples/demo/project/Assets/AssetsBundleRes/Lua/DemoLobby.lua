-- The lobby's UI pieces: the frame is a ScaleImage from the "Lobby" atlas, the players the lobby
-- lists fill a UIListView (one cell a name, filled here), a red dot marks the play button for
-- the news, and the card is dragged by pointer events injected into the event system, a frame
-- apart, 1000 pixels to the right: its UIDrag keeps it inside the frame. One line reports it all
-- once the list is filled and the drag is over.

local DemoLobby = {}

local kDragPixels = 1000
local kDragSteps = 4
local kFinger = 2

local function ScreenRight(object)
  local rect = object:GetComponent("RectTransform"):GetScreenRect()
  return math.floor(rect.x + rect.width + 0.5)
end

local function Report()
  if DemoLobby.players == nil or DemoLobby.drag == nil then return end
  RuntimeDebug.Log(string.format("demo: lobby ui: frame %s; %s; %s; %s", DemoLobby.frame, DemoLobby.players,
    DemoLobby.dot, DemoLobby.drag))
  local done = DemoLobby.done
  DemoLobby.done = nil
  if done then done() end
end

local function MarkPlayButton(object)
  local dot = object:Find("PlayButton/RedDot"):GetComponent("RedDotAuxiliary")
  local news = RedDotAnimationParameter.New()
  news.TargetName = "news"
  news.TargetColor = Color.New(1, 0, 0, 1)
  news.RedDotSpriteName = "Badge"
  local mail = RedDotAnimationParameter.New()
  mail.TargetName = "mail"
  mail.TargetColor = Color.New(1, 0.5, 0, 1)
  mail.RedDotSpriteName = "Badge"
  dot:SetAnimationParameter({ news, mail })
  dot:SetRedDotSpriteNameState({ true, false })
  local colour = dot.sceneObject:GetComponent("Image").color
  DemoLobby.dot = string.format("red dot on PlayButton for news, %d of 2 reasons, colour (%.2f, %.2f, %.2f)",
    dot.Count, colour.r, colour.g, colour.b)
end

-- Down on the card, moves a frame apart, up: the event system hands each on with its frame. A
-- touch of its own finger, so the joystick's drag and the chat's click do not take it over.
local function DragCard(object)
  local card = object:Find("Card")
  local frame = object:Find("Frame")
  local events = EventSystem.current
  if events == nil then
    DemoLobby.drag = "no event system to drag the card with"
    return Report()
  end
  local centre = card:GetComponent("RectTransform"):GetScreenRect().center
  local step = 0
  local function Next()
    if step == 0 then
      events:TouchDown(kFinger, centre.x, centre.y)
    elseif step <= kDragSteps then
      events:TouchMove(kFinger, centre.x + kDragPixels * step / kDragSteps, centre.y)
    elseif step == kDragSteps + 1 then
      events:TouchUp(kFinger, centre.x + kDragPixels, centre.y)
    else
      local cardRight, frameRight = ScreenRight(card), ScreenRight(frame)
      DemoLobby.drag = string.format("card dragged %d px right, stopped %s (%d = %d)", kDragPixels,
        cardRight == frameRight and "at the frame's right edge" or "elsewhere", cardRight, frameRight)
      return Report()
    end
    step = step + 1
    TimeTask.DelayFrameInvoke(1, Next)
  end
  Next()
end

-- With the lobby window open: the frame's kind, the red dot, then the drag; done() after the
-- report line.
function DemoLobby.Start(object, done)
  DemoLobby.done = done
  local frame = object:Find("Frame"):GetComponent("ScaleImage")
  local sprite = frame and frame.sprite
  DemoLobby.frame = frame == nil and "is no ScaleImage"
    or string.format("%s of %s", frame.TypeName, sprite and sprite.name or "no sprite")
  MarkPlayButton(object)
  DragCard(object)
end

-- The lobby's answer: one list cell a name, read back from the cells.
function DemoLobby.ShowPlayers(object, names)
  local list = object:Find("Players"):GetComponent("UIListView")
  list:InitLoop("Player", list.m_CellTemplate, #names, function(cell, index)
    cell:GetComponent("Text").text = names[index + 1]
  end, nil, nil)
  list:RefreshCells()
  local shown = {}
  for i = 0, list.content.childCount - 1 do
    local cell = list.content:GetChild(i).sceneObject
    if cell.activeSelf then shown[#shown + 1] = cell:GetComponent("Text").text end
  end
  DemoLobby.players = string.format("players list of %d cell(s): %s", #shown, table.concat(shown, ", "))
  Report()
end

return DemoLobby
