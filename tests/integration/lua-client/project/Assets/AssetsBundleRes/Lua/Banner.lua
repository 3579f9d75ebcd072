-- The banner across the login window answers pointer clicks itself.
function OnPointerClick(eventData)
  local p = LuaVectorEx.GetPosition(eventData)
  Game.log(string.format("banner click %d,%d", p[0], p[1]))
end
