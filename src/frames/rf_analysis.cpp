// filled in with its analysis
