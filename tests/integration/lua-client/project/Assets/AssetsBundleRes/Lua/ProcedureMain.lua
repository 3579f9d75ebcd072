-- The main procedure opens the login window through the resources facade when it is entered.
function OnInit()
  Game.log("procedure Main OnInit, current " .. ProcedureMgr.CurProcedureName)
  ResourcesMgr.InstantiateSceneObjectAsync("LoginWindow", function(go)
    local window = go:GetComponent("UILuaWindowBase")
    window:InitWindowBase()
    window:CallLuaStart()
    Game.opened(window)
  end)
end
