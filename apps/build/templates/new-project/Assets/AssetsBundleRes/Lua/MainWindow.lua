-- The main window. Its template carries the game's own C++ component Greeter (src/Greeter.cpp),
-- which the window calls here.
function Start()
  local greeter = this.sceneObject:GetComponent("Greeter")
  print("game: " .. greeter:Greet("player"))
end
