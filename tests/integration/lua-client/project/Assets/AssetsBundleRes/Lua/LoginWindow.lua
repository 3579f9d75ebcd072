-- The login window: its OK button closes it.
local function OnOk()
  Game.log("window OnOk")
  this:DestoryWindow(function() Game.closed() end)
end

function Awake()
  Game.log("window Awake " .. this.sceneObject.name)
end

function Start()
  local ok = this.sceneObject:Find("Root/OkButton"):GetComponent("Button")
  ok.onClick:AddListener(OnOk)
  Game.log("window Start")
end

function OnDestroy()
  Game.log("window OnDestroy")
end
