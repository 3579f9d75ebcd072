-- The login window: a title with the build's platform and version, the badge sprite (put on the
-- image through ResourcesMgr; the update brings a new one), the click sound's clip, the login
-- button (its click sounds through the sound manager; the lobby's coin flies from it), and the server's answer
-- (RefreshWindowData) in the answer text.

local DemoCoin = require("DemoCoin")
local DemoSound = require("DemoSound")

local title = this.sceneObject:Find("Title"):GetComponent("Text")
local answer = this.sceneObject:Find("Answer"):GetComponent("Text")
local badge = this.sceneObject:Find("Badge"):GetComponent("Image")
local loginButton = this.sceneObject:Find("LoginButton"):GetComponent("Button")

function Awake()
  title.text = string.format("Skiff demo (%s, content %s)", tostring(AppDefine.PlatformPath), FileUtility.GetCurVersion())
  answer.text = ""
  loginButton.onClick:AddListener(DemoSound.Click)
end

function Start()
  DemoCoin.RememberStart(this.sceneObject:Find("LoginButton"), this.sceneObject:GetComponent("Canvas").worldCamera)
  RuntimeDebug.Log("demo: window LoginWindow shows \"" .. title.text .. "\"")
  ResourcesMgr.SetSprite(badge, "Badge", function()
    RuntimeDebug.Log("demo: window LoginWindow badge sprite \"" .. badge.sprite.name .. "\"")
  end)
  -- The clip the login button plays, loaded and described.
  ResourcesMgr.LoadAudio("Click", function(clip)
    if clip == nil then
      RuntimeDebug.Log("demo: the click sound did not load")
      return
    end
    RuntimeDebug.Log(string.format("demo: sound %s loaded, %.3f s, %d channel(s) at %d Hz",
      clip.name, clip.length, clip.channels, clip.frequency))
  end)
end

function RefreshWindowData(text)
  answer.text = text
  RuntimeDebug.Log("demo: window LoginWindow text \"" .. text .. "\"")
end
