-- The lobby window: the greeting from the content's DemoTexts.txt (it changes with an update),
-- the badge its template names by record key (loaded and counted with the window), and the
-- lobby's answer (RefreshWindowData) in the answer text. Its frame is a nine-sliced sprite of
-- the "Lobby" atlas, the same one AtlasMgr finds by name.

local title = this.sceneObject:Find("Title"):GetComponent("Text")
local answer = this.sceneObject:Find("Answer"):GetComponent("Text")
local badge = this.sceneObject:Find("Badge"):GetComponent("Image")
local frame = this.sceneObject:Find("Frame"):GetComponent("Image")

function Awake()
  title.text = ""
  answer.text = ""
  local sprite = badge.sprite
  if sprite ~= nil then
    RuntimeDebug.Log(string.format("demo: lobby badge %s, %dx%d, from its template's reference",
      sprite.name, math.floor(sprite.rect.width), math.floor(sprite.rect.height)))
  end
  local framed = frame.sprite
  local byName = AtlasMgr.LoadSprite("LobbyFrame")
  if framed ~= nil and framed.texture ~= nil then
    RuntimeDebug.Log(string.format("demo: lobby frame %s, %dx%d on a %dx%d atlas page, border %d, %s",
      framed.name, math.floor(framed.rect.width), math.floor(framed.rect.height),
      framed.texture.width, framed.texture.height, math.floor(framed.border.x),
      byName == framed and "the one AtlasMgr names" or "not the one AtlasMgr names"))
  end
  ResourcesMgr.LoadConfigAsync("DemoTexts", function(asset)
    if asset == nil then return end
    title.text = (asset.text:gsub("%s+$", ""))
    RuntimeDebug.Log("demo: window LobbyWindow shows \"" .. title.text .. "\"")
  end)
end

function RefreshWindowData(text)
  answer.text = text
  RuntimeDebug.Log("demo: window LobbyWindow text \"" .. text:gsub("\n", " | ") .. "\"")
end
