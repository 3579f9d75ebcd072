-- The lobby window: the greeting from the content's DemoTexts.txt (it changes with an update),
-- and the lobby's answer (RefreshWindowData) in the answer text.

local title = this.sceneObject:Find("Title"):GetComponent("Text")
local answer = this.sceneObject:Find("Answer"):GetComponent("Text")

function Awake()
  title.text = ""
  answer.text = ""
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
