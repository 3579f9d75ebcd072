-- The login window: a title with the build's platform and version, the badge sprite (put on the
-- image through ResourcesMgr; the update brings a new one), the click sound's clip, the login
-- button (its click sounds through the sound manager; the lobby's coin flies from it), and the server's answer
-- (RefreshWindowData) in the answer text, and a banner that URLByteImage loads from the files the
-- game ships in its packaged folder (its size logged once it shows).

local DemoCoin = require("DemoCoin")
local DemoSound = require("DemoSound")

local title = this.sceneObject:Find("Title"):GetComponent("Text")
local answer = this.sceneObject:Find("Answer"):GetComponent("Text")
local badge = this.sceneObject:Find("Badge"):GetComponent("Image")
local loginButton = this.sceneObject:Find("LoginButton"):GetComponent("Button")
local banner = this.sceneObject:Find("Banner"):GetComponent("URLByteImage")

-- URLByteImage has no completion event: SetOver turns true once the picture is applied.
local function LogBannerWhenShown(triesLeft)
  if banner.SetOver and banner.texture ~= nil then
    local size = banner.tran.sizeDelta
    RuntimeDebug.Log(string.format("demo: login banner: URLByteImage %s from the shipped files, %dx%d, shown at %dx%d",
      banner.imageURL, banner.texture.width, banner.texture.height, math.floor(size.x + 0.5), math.floor(size.y + 0.5)))
  elseif triesLeft > 0 then
    TimeTask.DelayInvoke(0.05, function() LogBannerWhenShown(triesLeft - 1) end, true)
  else
    RuntimeDebug.Log("demo: login banner: " .. banner.imageURL .. " not shown after 5 s")
  end
end

function Awake()
  title.text = string.format("Skiff demo (%s, content %s)", tostring(AppDefine.PlatformPath), FileUtility.GetCurVersion())
  answer.text = ""
  loginButton.onClick:AddListener(DemoSound.Click)
end

function Start()
  DemoCoin.RememberStart(this.sceneObject:Find("LoginButton"), this.sceneObject:GetComponent("Canvas").worldCamera)
  RuntimeDebug.Log("demo: window LoginWindow shows \"" .. title.text .. "\"")
  LogBannerWhenShown(100)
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
