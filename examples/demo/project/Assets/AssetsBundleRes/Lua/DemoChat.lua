-- The lobby's chat line and the switch to English. The line passes through ShieldWord (the
-- words of the current language from the content's ShieldWord_<n> list) and carries a link
-- whose click (injected at the link's rectangle) reaches a Lua handler; then the game switches
-- to English, hands over its translation table (an entry added after the hand-over counts too),
-- and reopens the lobby window, whose UIMultiLanguage-marked title and chat line come up translated.

local DemoNet = require("DemoNet")

local DemoChat = {}

local ChatSource = "小明：去<a href=shop>商店</a>看看，别当坏蛋"
local English = { ["大厅聊天"] = "Lobby chat" }

local function Chat(window)
  local object = window.object:Find("Chat")
  return object, object:GetComponent("Text"), object:GetComponent("TextLinkHandler")
end

local function ShowLine(window)
  local _, text = Chat(window)
  text.text = ShieldWord.Instance:GetShieldWord(MultiLanguage.GetValue(ChatSource))
  return text.text
end

-- A click at the middle of the link's first rectangle, mapped from the text's own rectangle to
-- where the camera shows it on the screen.
local function ClickLink(window, linkId)
  local object, text = Chat(window)
  local area = text:GetLinkRect(linkId)
  local events = EventSystem.current
  if area == nil or events == nil then return false end
  local transform = object:GetComponent("RectTransform")
  local own, screen = transform.rect, transform:GetScreenRect()
  local x = screen.x + (area.center.x - own.x) * screen.width / own.width
  local y = screen.y + (area.center.y - own.y) * screen.height / own.height
  events:Click(x, y)
  return true
end

function DemoChat.Run(window, done)
  local clicked = false
  ShieldWord.Instance:LoadWordList(MultiLanguage.CurLanguageType, function(added)
    local line = ShowLine(window)
    RuntimeDebug.Log(string.format("demo: lobby chat \"%s\" (%d shield words)", line, added))
    local _, _, links = Chat(window)
    links:AddLinkFunction("shop", function()
      clicked = true
      RuntimeDebug.Log("demo: lobby chat link \"shop\" clicked")
      MultiLanguage.CurLanguageType = 2
      MultiLanguage.SetTargetLanguageDict(English)
      English[ChatSource] = "Ming: see the <a href=shop>shop</a>, don't be a jerk"
      ShieldWord.Instance:LoadWordList(2, function()
        window:Close()
        window:Open(function()
          local translated = ShowLine(window)
          local title = window.object:Find("ChatTitle"):GetComponent("Text").text
          RuntimeDebug.Log(string.format("demo: lobby in English: \"%s\", chat \"%s\"", title, translated))
          done()
        end)
      end)
    end)
    if not ClickLink(window, "shop") then
      DemoNet.Finish("the chat line has no link to click")
      return
    end
    TimeTask.DelayInvoke(2, function()
      if not clicked then DemoNet.Finish("the click on the chat link did not reach its handler") end
    end, true)
  end)
end

return DemoChat
