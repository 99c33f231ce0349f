print("run by the runner, capital extension")
