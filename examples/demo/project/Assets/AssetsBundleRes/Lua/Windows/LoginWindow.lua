-- The login window: a title with the build's platform and version, the badge sprite, and the
-- server's answer (RefreshWindowData) in the answer text.

local title = this.sceneObject:Find("Title"):GetComponent("Text")
local answer = this.sceneObject:Find("Answer"):GetComponent("Text")

function Awake()
  title.text = string.format("Skiff demo (%s, content %s)", tostring(AppDefine.PlatformPath), FileUtility.GetCurVersion())
  answer.text = ""
end

function Start()
  RuntimeDebug.Log("demo: window LoginWindow shows \"" .. title.text .. "\"")
end

function RefreshWindowData(text)
  answer.text = text
  RuntimeDebug.Log("demo: window LoginWindow text \"" .. text .. "\"")
end
