// The pack is started by the page (dotnet.create) and asked only for Engine.Run; its program has
// nothing to do of its own.
public static partial class Engine
{
    public static void Main()
    {
    }
}
