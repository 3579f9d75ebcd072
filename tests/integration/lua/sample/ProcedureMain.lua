-- The main procedure opens the login window as soon as it is entered.
function OnInit()
  Game.log("procedure:OnInit")
  ResourcesMgr.InstantiateSceneObjectAsync("LoginWindow", function(go)
    Game.window = go:GetComponent("UILuaWindowBase")
    Game.window:InitWindowBase()
    Game.window:CallLuaStart()
  end)
end
